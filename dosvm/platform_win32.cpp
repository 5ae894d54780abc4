// SPDX-License-Identifier: MIT
// The client side's operating-system calls on Windows, as Wine gives them. Wine shows the Unix
// file system as drive Z:, so the machine directory that a Linux process named is reached there.
// This side only opens a machine that a Linux process of it created: it could not give a new
// directory or memory file their private permissions.

// rand_s, the operating system's random numbers, is declared only when this is set.
#define _CRT_RAND_S
#include "platform.h"

#include "machine.h"
#include "socket_transfer.h"

#include <winsock2.h>
#include <ws2tcpip.h>

#include <windows.h>

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

namespace dosvm::platform {

namespace {

// Reads the calling thread's last error, so it has to be called right after the failure, before
// another system call replaces the code.
std::string describe_error(const std::string& what, const std::string& path) {
    return what + " " + path + " (Windows error " + std::to_string(GetLastError()) + ")";
}

bool winsock_ready() {
    // Winsock is started once, at the first use, even when several threads come at the same time.
    // A failure is remembered too and not tried again.
    static const bool ready = [] {
        WSADATA data;
        return WSAStartup(MAKEWORD(2, 2), &data) == 0;
    }();
    return ready;
}

SOCKET native(Socket socket) {
    return SOCKET(socket);
}

// The user this process runs as.
bool own_user(std::string& sid) {
    HANDLE token;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token))
        return false;
    DWORD size = 0;
    // Without a buffer this call fails as intended and only tells the size needed.
    GetTokenInformation(token, TokenUser, nullptr, 0, &size);
    sid.resize(size);
    // The string now holds a whole TOKEN_USER followed by the SID, and the structure points into
    // this very buffer. Read it through a TOKEN_USER cast and do not copy it elsewhere, since the
    // pointer would still lead to the old place.
    bool got = size > 0 && GetTokenInformation(token, TokenUser, sid.data(), size, &size);
    CloseHandle(token);
    return got;
}

// Whether the open file or directory is this user's and open to nobody else. Wine gives a file
// of the Unix side the security descriptor its owner and mode make: the owner is this user only
// when the Unix owner is the user Wine runs as, and the access list has an entry for Everyone
// when others may use it.
bool private_to_user(HANDLE file, const char* kind, const std::string& path, std::string& error) {
    std::string user, descriptor;
    DWORD size = 0;
    SECURITY_INFORMATION wanted = OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION;
    GetKernelObjectSecurity(file, wanted, nullptr, 0, &size);
    descriptor.resize(size);
    // `owner` and `access` will point into `descriptor`, which must therefore be neither resized
    // nor destroyed while they are used.
    PSID owner = nullptr;
    BOOL defaulted = FALSE, present = FALSE;
    PACL access = nullptr;
    if (!own_user(user) || size == 0 ||
        !GetKernelObjectSecurity(file, wanted, descriptor.data(), size, &size) ||
        !GetSecurityDescriptorOwner(descriptor.data(), &owner, &defaulted) || !owner ||
        !GetSecurityDescriptorDacl(descriptor.data(), &present, &access, &defaulted)) {
        error = describe_error(std::string("cannot learn the owner of ") + kind, path);
        return false;
    }
    if (!EqualSid(owner, reinterpret_cast<TOKEN_USER*>(user.data())->User.Sid)) {
        error = std::string(kind) + path + " belongs to another user; refusing to use it";
        return false;
    }
    SID_IDENTIFIER_AUTHORITY world_authority = SECURITY_WORLD_SID_AUTHORITY;
    PSID everyone = nullptr;
    if (!AllocateAndInitializeSid(&world_authority, 1, SECURITY_WORLD_RID, 0, 0, 0, 0, 0, 0, 0,
                                  &everyone))
        return false;
    // A missing or null access list grants everyone full access. An empty one is the opposite: it
    // grants nothing, AceCount is 0, the loop does not run and the file counts as private.
    bool open_to_others = !present || !access;
    for (DWORD i = 0; !open_to_others && i < access->AceCount; ++i) {
        void* entry = nullptr;
        // Only an entry that allows access opens the file; one that denies Everyone does not. The
        // type is tested before the cast because other kinds of entry may be laid out differently.
        if (GetAce(access, i, &entry) &&
            static_cast<ACE_HEADER*>(entry)->AceType == ACCESS_ALLOWED_ACE_TYPE)
            open_to_others = EqualSid(&static_cast<ACCESS_ALLOWED_ACE*>(entry)->SidStart, everyone);
    }
    FreeSid(everyone);
    if (open_to_others)
        error = std::string(kind) + path + " is open to other users; refusing to use it";
    return !open_to_others;
}

} // namespace

long long milliseconds_now() {
    // Counts from the system's start, so setting the clock does not move the deadlines made from
    // it. It advances in steps of several milliseconds, which makes very short timeouts coarse.
    return (long long)GetTickCount64();
}

void Mutex::lock() {
    // `state_` itself serves as the SRWLOCK, which is one pointer in size. Such a lock is not
    // recursive: a thread that takes it twice waits for itself for ever.
    AcquireSRWLockExclusive(reinterpret_cast<PSRWLOCK>(&state_));
}
void Mutex::unlock() {
    ReleaseSRWLockExclusive(reinterpret_cast<PSRWLOCK>(&state_));
}

std::string environment(const char* name) {
    char value[1024];
    DWORD length = GetEnvironmentVariableA(name, value, sizeof value);
    // On success the length leaves out the terminator; for a buffer that is too small it is the
    // size needed, terminator included. So 1023 characters still fit, while 1024 report 1025 and
    // give an empty string, just as an unset variable does.
    return length > 0 && length < sizeof value ? std::string(value, length) : "";
}

std::string fallback_directory() {
    return "";
}

std::string native_path(const std::string& path) {
    if (path.empty() || path[0] != '/')
        return path;
    // "/tmp/machine" becomes "Z:\tmp\machine". The result no longer starts with a slash, so
    // converting it a second time changes nothing.
    std::string windows = "Z:" + path;
    for (char& c : windows) {
        if (c == '/')
            c = '\\';
    }
    return windows;
}

std::string join(const Directory& directory, const char* name) {
    return directory.path + "\\" + name;
}

bool open_private_directory(const std::string& path, Directory& directory, std::string& error) {
    DWORD attributes = GetFileAttributesA(path.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        error = "machine directory " + path +
                " does not exist; a resident program of the machine creates it";
        return false;
    }
    // A symbolic link or junction is a reparse point and is turned away here, before the checks of
    // owner and access, which would otherwise concern its target.
    if (!(attributes & FILE_ATTRIBUTE_DIRECTORY) || (attributes & FILE_ATTRIBUTE_REPARSE_POINT)) {
        error = "machine directory " + path + " is not a plain directory; refusing to use it";
        return false;
    }
    // FILE_FLAG_BACKUP_SEMANTICS is what lets CreateFileA open a directory at all; READ_CONTROL is
    // enough to read its owner and access list.
    HANDLE folder = CreateFileA(path.c_str(), READ_CONTROL,
                                FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (folder == INVALID_HANDLE_VALUE) {
        error = describe_error("cannot open machine directory", path);
        return false;
    }
    bool usable = private_to_user(folder, "machine directory ", path, error);
    CloseHandle(folder);
    // Set only after the check has passed, so a refused directory leaves `directory` as it was.
    if (usable)
        directory.path = path;
    return usable;
}

// open_private_directory() closes its handle itself and keeps just the path, so nothing is left to
// release.
void close_directory(Directory&) {}

// The function parameter has no name and is not called: only an existing file is opened, so there
// is no new memory to fill.
uint8_t* map_memory_file(const Directory& directory, const char* name, void (*)(uint8_t*),
                         std::string& error) {
    std::string path = join(directory, name);
    HANDLE file = CreateFileA(path.c_str(), GENERIC_READ | GENERIC_WRITE,
                              FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                              OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        error = describe_error("cannot open machine memory", path);
        return nullptr;
    }
    LARGE_INTEGER size;
    void* view = nullptr;
    // The empty branch is deliberate: a refusal skips the remaining steps, and `view` stays null.
    if (!private_to_user(file, "machine memory ", path, error)) {
    } else if (!GetFileSizeEx(file, &size) || size.QuadPart != MEMORY_SIZE) {
        error = "machine memory " + path + " has the wrong size; refusing to use it";
    } else if (HANDLE mapping =
                   CreateFileMappingA(file, nullptr, PAGE_READWRITE, 0, MEMORY_SIZE, nullptr)) {
        view = MapViewOfFile(mapping, FILE_MAP_ALL_ACCESS, 0, 0, MEMORY_SIZE);
        if (!view)
            error = describe_error("cannot map machine memory", path);
        CloseHandle(mapping); // the view keeps the mapping alive
    } else {
        error = describe_error("cannot map machine memory", path);
    }
    // Like the mapping handle, the file handle is not needed once the view exists, so it is closed
    // on success and failure alike.
    CloseHandle(file);
    return static_cast<uint8_t*>(view);
}

bool read_small_file(const Directory& directory, const char* name, std::string& contents,
                     size_t limit) {
    FILE* file = fopen(join(directory, name).c_str(), "rb");
    if (!file)
        return false;
    // The string is stretched to the limit, read into and then cut to what came. A longer file is
    // not an error: with a limit of 16, a file of 20 bytes gives its first 16 and true.
    contents.resize(limit);
    size_t count = fread(contents.data(), 1, limit, file);
    bool failed = ferror(file);
    fclose(file);
    contents.resize(count);
    return !failed;
}

bool lock_held(const Directory&, const char*) {
    // A fixed answer: no lock is looked at, so true here does not show that a process holds it.
    return true;
}

bool random_bytes(void* data, size_t size) {
    auto* bytes = static_cast<uint8_t*>(data);
    for (size_t i = 0; i < size; i += sizeof(unsigned)) {
        unsigned value;
        if (rand_s(&value) != 0)
            return false;
        // rand_s() gives four bytes at a time and the last round copies only what is missing: for
        // a size of 10 the rounds start at 0, 4 and 8, and the third copies 2 bytes.
        memcpy(bytes + i, &value, size - i < sizeof value ? size - i : sizeof value);
    }
    return true;
}

Socket connect_loopback(uint16_t port, int timeout_ms, bool* refused) {
    if (!winsock_ready())
        return NO_SOCKET;
    SOCKET socket = ::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    if (socket == INVALID_SOCKET)
        return NO_SOCKET;
    u_long nonblocking = 1;
    ioctlsocket(socket, FIONBIO, &nonblocking);
    BOOL one = TRUE;
    setsockopt(socket, IPPROTO_TCP, TCP_NODELAY, reinterpret_cast<const char*>(&one), sizeof one);
    sockaddr_in address = {};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bool connected = connect(socket, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    int failure = connected ? 0 : WSAGetLastError();
    if (!connected && failure == WSAEWOULDBLOCK) {
        connected =
            wait_ready(Socket(socket), true, milliseconds_now() + timeout_ms) == Waited::ready;
        int length = sizeof failure;
        if (getsockopt(socket, SOL_SOCKET, SO_ERROR, reinterpret_cast<char*>(&failure), &length))
            failure = 0;
    }
    if (refused)
        *refused = failure == WSAECONNREFUSED;
    if (!connected) {
        closesocket(socket);
        return NO_SOCKET;
    }
    return Socket(socket);
}

// select reports an error of the socket in its third set.
Waited wait_ready(Socket socket, bool for_writing, long long deadline) {
    long long now = milliseconds_now();
    if (now >= deadline)
        return Waited::timed_out;
    fd_set set;
    FD_ZERO(&set);
    FD_SET(native(socket), &set);
    fd_set failed = set;
    timeval limit = {long((deadline - now) / 1000), long((deadline - now) % 1000 * 1000)};
    int ready =
        select(0, for_writing ? nullptr : &set, for_writing ? &set : nullptr, &failed, &limit);
    if (ready == 0)
        return Waited::timed_out;
    return ready > 0 && FD_ISSET(native(socket), &set) ? Waited::ready : Waited::failed;
}

Attempt try_send(Socket socket, const void* data, size_t size, size_t& moved) {
    int sent = send(native(socket), static_cast<const char*>(data), int(size), 0);
    if (sent == SOCKET_ERROR && WSAGetLastError() == WSAEWOULDBLOCK)
        return Attempt::again;
    if (sent <= 0)
        return Attempt::failed;
    moved = size_t(sent);
    return Attempt::moved;
}

Attempt try_receive(Socket socket, void* data, size_t size, size_t& moved) {
    int count = recv(native(socket), static_cast<char*>(data), int(size), 0);
    if (count == SOCKET_ERROR && WSAGetLastError() == WSAEWOULDBLOCK)
        return Attempt::again;
    if (count <= 0)
        return Attempt::failed;
    moved = size_t(count);
    return Attempt::moved;
}

void close_socket(Socket socket) {
    closesocket(native(socket));
}

bool private_sockets() {
    // Agrees with connect_private() below, which makes no connection; on this side
    // connect_loopback() is the one that does.
    return false;
}

Socket connect_private(const Directory&, const char*, int) {
    return NO_SOCKET;
}

} // namespace dosvm::platform
