// SPDX-License-Identifier: MIT
// x-display-check: opens the X display that DISPLAY names as every X client does (its socket,
// the connection setup with the user's cookie from the authority file) and closes it again. The
// launchers ask it before they start a program on the desktop, so that a display that is gone,
// or that does not let this user in, is told at once and not after a long start. Status 0 when
// the server accepts the connection; 1, with the reason on standard error, otherwise.
//
//   x-display-check
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <stddef.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <sys/un.h>
#include <unistd.h>

#include <string>
#include <vector>

namespace {

constexpr int ANSWER_TIMEOUT_MS = 5000;
constexpr int X_TCP_PORT = 6000;
constexpr size_t MAX_NUMBER_DIGITS = 4;
constexpr char COOKIE_NAME[] = "MIT-MAGIC-COOKIE-1";

// The first byte of the server's answer to the connection setup.
constexpr uint8_t SETUP_FAILED = 0;
constexpr uint8_t SETUP_SUCCESS = 1;
constexpr uint8_t SETUP_AUTHENTICATE = 2;

// Address families of the authority file's entries.
constexpr uint16_t FAMILY_INTERNET = 0;
constexpr uint16_t FAMILY_INTERNET6 = 6;
constexpr uint16_t FAMILY_LOCAL = 256;
constexpr uint16_t FAMILY_WILD = 65535;

struct Display {
    std::string host; // empty for a display of this machine, reached through its Unix socket
    std::string number;
};

struct Cookie {
    std::string name;
    std::string data;
};

std::string failure; // why the display does not open

bool fail(const std::string& reason) {
    failure = reason;
    return false;
}

// "[HOST]:NUMBER[.SCREEN]"; "unix" as HOST is this machine too.
bool parse_display(const char* text, Display& display) {
    const char* colon = strrchr(text, ':');
    if (!colon || colon[1] < '0' || colon[1] > '9')
        return fail("it names no display number");
    display.host.assign(text, colon - text);
    if (display.host == "unix")
        display.host.clear();
    const char* end = colon + 1;
    while (*end >= '0' && *end <= '9')
        ++end;
    display.number.assign(colon + 1, end - colon - 1);
    // The number also picks the TCP port, 6000 and up, so it has a few digits at most.
    if ((*end != '\0' && *end != '.') || display.number.size() > MAX_NUMBER_DIGITS)
        return fail("it names no display number");
    return true;
}

// The local socket of the display: Linux's abstract name first, then the file, as Xlib tries.
int connect_local(const Display& display) {
    std::string path = "/tmp/.X11-unix/X" + display.number;
    for (bool abstract : {true, false}) {
        int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (fd < 0)
            break;
        sockaddr_un address = {};
        address.sun_family = AF_UNIX;
        size_t offset = abstract ? 1 : 0;
        memcpy(address.sun_path + offset, path.c_str(), path.size());
        socklen_t length = socklen_t(offsetof(sockaddr_un, sun_path) + offset + path.size());
        if (connect(fd, reinterpret_cast<sockaddr*>(&address), length) == 0)
            return fd;
        close(fd);
    }
    fail("no X server listens at " + path);
    return -1;
}

int connect_tcp(const Display& display) {
    addrinfo hints = {};
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    std::string port = std::to_string(X_TCP_PORT + atoi(display.number.c_str()));
    if (getaddrinfo(display.host.c_str(), port.c_str(), &hints, &found) != 0) {
        fail("the host " + display.host + " is unknown");
        return -1;
    }
    // A host that drops the connection's packets is given up after the answer timeout, as a
    // server that does not answer is.
    timeval patience = {ANSWER_TIMEOUT_MS / 1000, 0};
    int fd = -1;
    for (addrinfo* each = found; each && fd < 0; each = each->ai_next) {
        fd = socket(each->ai_family, each->ai_socktype | SOCK_CLOEXEC, each->ai_protocol);
        if (fd >= 0)
            setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &patience, sizeof patience);
        if (fd >= 0 && connect(fd, each->ai_addr, each->ai_addrlen) != 0) {
            close(fd);
            fd = -1;
        }
    }
    freeaddrinfo(found);
    if (fd < 0)
        fail("no X server answers on " + display.host + " port " + port);
    return fd;
}

// The authority file: XAUTHORITY, else ~/.Xauthority.
std::string authority_path() {
    const char* named = getenv("XAUTHORITY");
    if (named && *named)
        return named;
    const char* home = getenv("HOME");
    return home ? std::string(home) + "/.Xauthority" : std::string();
}

// One counted string of an authority entry: a 16-bit big-endian length, then the bytes.
bool read_counted(FILE* file, std::string& text) {
    int high = fgetc(file), low = fgetc(file);
    if (high == EOF || low == EOF)
        return false;
    text.resize(size_t(high << 8 | low));
    return text.empty() || fread(text.data(), 1, text.size(), file) == text.size();
}

// Where the authority file lists the display: a display of this machine (its socket, or TCP to
// a loopback address) under this machine's name, a remote one under the server's address as
// the connection reached it; a wildcard entry stands for every display of its number.
struct Listing {
    uint16_t family;
    std::string address;
};

Listing listing_of(int fd, const Display& display) {
    char name[256] = {};
    gethostname(name, sizeof name - 1);
    Listing local = {FAMILY_LOCAL, name};
    if (display.host.empty())
        return local;
    sockaddr_storage peer = {};
    socklen_t length = sizeof peer;
    if (getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &length) != 0)
        return local;
    if (peer.ss_family == AF_INET) {
        const auto& address = reinterpret_cast<const sockaddr_in&>(peer).sin_addr;
        const char* bytes = reinterpret_cast<const char*>(&address);
        if (uint8_t(bytes[0]) == 127)
            return local;
        return {FAMILY_INTERNET, std::string(bytes, 4)};
    }
    const auto& address = reinterpret_cast<const sockaddr_in6&>(peer).sin6_addr;
    if (IN6_IS_ADDR_LOOPBACK(&address))
        return local;
    return {FAMILY_INTERNET6, std::string(reinterpret_cast<const char*>(&address), 16)};
}

// The first cookie the authority file holds for the display; none (an empty name) when the
// file is missing or lists none, and the server decides by its host list alone.
Cookie find_cookie(const Listing& listing, const Display& display) {
    Cookie cookie;
    std::string path = authority_path();
    FILE* file = path.empty() ? nullptr : fopen(path.c_str(), "rbe");
    if (!file)
        return cookie;
    for (;;) {
        int high = fgetc(file), low = fgetc(file);
        std::string address, number, kind, data;
        if (high == EOF || low == EOF || !read_counted(file, address) ||
            !read_counted(file, number) || !read_counted(file, kind) || !read_counted(file, data))
            break;
        uint16_t family = uint16_t(high << 8 | low);
        bool listed =
            family == FAMILY_WILD || (family == listing.family && address == listing.address);
        if (listed && kind == COOKIE_NAME && (number.empty() || number == display.number)) {
            cookie = {kind, data};
            break;
        }
    }
    fclose(file);
    return cookie;
}

bool send_all(int fd, const std::vector<uint8_t>& bytes) {
    size_t sent = 0;
    while (sent < bytes.size()) {
        ssize_t now = send(fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
        if (now <= 0)
            return false;
        sent += size_t(now);
    }
    return true;
}

// Reads exactly `size` bytes, waiting at most the answer timeout for each part.
bool receive_all(int fd, uint8_t* bytes, size_t size) {
    size_t got = 0;
    while (got < size) {
        pollfd waiting = {fd, POLLIN, 0};
        if (poll(&waiting, 1, ANSWER_TIMEOUT_MS) != 1)
            return false;
        ssize_t now = recv(fd, bytes + got, size - got, 0);
        if (now <= 0)
            return false;
        got += size_t(now);
    }
    return true;
}

void append_padded(std::vector<uint8_t>& bytes, const std::string& text) {
    bytes.insert(bytes.end(), text.begin(), text.end());
    bytes.resize(bytes.size() + (4 - text.size() % 4) % 4, 0);
}

// The connection setup (protocol 11.0, the lengths of the cookie's name and data, and a pad),
// then the cookie; then the server's answer: accepted, refused with a reason, or asking for an
// authentication it was not given.
bool set_up_connection(int fd, const Cookie& cookie) {
    std::vector<uint8_t> request = {'l', 0}; // the byte order: least significant first
    for (size_t field : {size_t(11), size_t(0), cookie.name.size(), cookie.data.size(), size_t(0)})
        request.insert(request.end(), {uint8_t(field), uint8_t(field >> 8)});
    append_padded(request, cookie.name);
    append_padded(request, cookie.data);
    uint8_t answer[8];
    if (!send_all(fd, request) || !receive_all(fd, answer, sizeof answer))
        return fail("the X server does not answer");
    if (answer[0] == SETUP_SUCCESS)
        return true;
    if (answer[0] != SETUP_FAILED && answer[0] != SETUP_AUTHENTICATE)
        return fail("what answers there is no X server");
    // A refusal's reason: its length in byte 1; a request for authentication: in the additional
    // data, whose length is counted in 4-byte units.
    size_t reason_length =
        answer[0] == SETUP_FAILED ? answer[1] : size_t(answer[6] | answer[7] << 8) * 4;
    std::string reason(reason_length, '\0');
    if (!receive_all(fd, reinterpret_cast<uint8_t*>(reason.data()), reason.size()))
        reason.clear();
    reason.erase(reason.find_last_not_of(std::string("\n\0 ", 3)) + 1);
    return fail("the X server refused the connection" + (reason.empty() ? "" : ": " + reason));
}

bool display_opens(const char* name) {
    Display display;
    if (!parse_display(name, display))
        return false;
    int fd = display.host.empty() ? connect_local(display) : connect_tcp(display);
    if (fd < 0)
        return false;
    bool accepted = set_up_connection(fd, find_cookie(listing_of(fd, display), display));
    close(fd);
    return accepted;
}

} // namespace

int main(int argc, char**) {
    if (argc != 1) {
        fprintf(stderr, "usage: x-display-check (opens the display DISPLAY names)\n");
        return 2;
    }
    const char* name = getenv("DISPLAY");
    if (!name || !*name) {
        fprintf(stderr, "x-display-check: DISPLAY is not set\n");
        return 1;
    }
    if (!display_opens(name)) {
        fprintf(stderr, "x-display-check: cannot open the display %s: %s\n", name, failure.c_str());
        return 1;
    }
    return 0;
}
