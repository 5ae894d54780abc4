// SPDX-License-Identifier: MIT
// Another user of the computer, for the tests and the flood bench: it knows a resident's port
// (ports are no secret) but not what the machine's owner keeps in the machine directory.
//   hostile_peer flood PORT COUNT SECONDS KIND [SOURCE]
//                                           keeps COUNT connections to PORT open, opening a new
//                                           one whenever one is closed; by KIND each first sends
//                                           nothing (silent), one byte (trickle), one byte less
//                                           than a hello (partial), a hello of a caller's size
//                                           (greeting) or 512 bytes of garbage; with churn each
//                                           sends one byte and is reset at once. SOURCE is the
//                                           loopback address to connect from (127.0.0.1 unless
//                                           given: each address has ports of its own). Prints
//                                           "made N" once COUNT connections have been made in
//                                           all (N open then), and at the end "reopened N"
//   hostile_peer call PORT KEY              calls INT 6Eh with AX=1000h over the loopback port
//                                           as a caller of the owner's would, with the key (in
//                                           hexadecimal), and prints "answered BX" or "closed"
//   hostile_peer squat PORT                 listens on PORT (0: any free one) as a resident
//                                           would, prints "listening PORT", and answers every
//                                           connection with what an answering resident sends,
//                                           printing "heard HEX" with what it received
#include "wire.h"

#include <arpa/inet.h>
#include <errno.h>
#include <netinet/in.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/epoll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <time.h>
#include <unistd.h>

#include <string>
#include <vector>

namespace {

sockaddr_in loopback(uint16_t port) {
    sockaddr_in address = {};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return address;
}

long long milliseconds_now() {
    struct timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return now.tv_sec * 1000LL + now.tv_nsec / 1000000;
}

in_addr_t source_address = htonl(INADDR_LOOPBACK);

// Opens a connection without waiting for it; the poller reports when it is made, and after
// that when it ends.
void open_connection(int poller, uint16_t port) {
    int fd = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return;
    sockaddr_in source = loopback(0);
    source.sin_addr.s_addr = source_address;
    if (bind(fd, reinterpret_cast<sockaddr*>(&source), sizeof source) != 0) {
        close(fd);
        return;
    }
    sockaddr_in address = loopback(port);
    if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 &&
        errno != EINPROGRESS) {
        close(fd);
        return;
    }
    epoll_event watched = {EPOLLOUT | EPOLLRDHUP, {}};
    watched.data.fd = fd;
    epoll_ctl(poller, EPOLL_CTL_ADD, fd, &watched);
}

// Ends a connection with a reset, as a churning stranger does.
void reset(int fd) {
    linger abort = {1, 0};
    setsockopt(fd, SOL_SOCKET, SO_LINGER, &abort, sizeof abort);
    close(fd);
}

int flood(uint16_t port, int count, int seconds, size_t first_bytes, bool churn) {
    rlimit limit;
    getrlimit(RLIMIT_NOFILE, &limit);
    limit.rlim_cur = limit.rlim_max;
    setrlimit(RLIMIT_NOFILE, &limit);
    int poller = epoll_create1(EPOLL_CLOEXEC);
    for (int i = 0; i < count; ++i)
        open_connection(poller, port);
    std::vector<bool> connected(limit.rlim_cur > 65536 ? 65536 : limit.rlim_cur);
    int held = 0;
    long long made = 0;
    long long reopened = 0;
    bool told = false;
    long long end = milliseconds_now() + seconds * 1000LL;
    epoll_event events[256];
    while (milliseconds_now() < end) {
        int ready = epoll_wait(poller, events, 256, 50);
        for (int i = 0; i < ready; ++i) {
            int fd = events[i].data.fd;
            int failure = 0;
            socklen_t length = sizeof failure;
            getsockopt(fd, SOL_SOCKET, SO_ERROR, &failure, &length);
            if (failure == 0 && !(events[i].events & (EPOLLRDHUP | EPOLLHUP | EPOLLERR))) {
                if (!connected[fd] && (events[i].events & EPOLLOUT)) {
                    connected[fd] = true;
                    ++held;
                    ++made;
                    char garbage[512];
                    memset(garbage, 0xA5, sizeof garbage);
                    if (first_bytes > 0)
                        send(fd, garbage, first_bytes, MSG_NOSIGNAL);
                    if (churn) {
                        held -= 1;
                        connected[fd] = false;
                        epoll_ctl(poller, EPOLL_CTL_DEL, fd, nullptr);
                        reset(fd);
                        ++reopened;
                        open_connection(poller, port);
                        continue;
                    }
                    epoll_event watched = {EPOLLRDHUP, {}};
                    watched.data.fd = fd;
                    epoll_ctl(poller, EPOLL_CTL_MOD, fd, &watched);
                }
                continue;
            }
            held -= connected[fd] ? 1 : 0;
            connected[fd] = false;
            close(fd);
            ++reopened;
            open_connection(poller, port);
        }
        if (!told && made >= count) {
            printf("made %d\n", held);
            fflush(stdout);
            told = true;
        }
    }
    printf("reopened %lld\n", reopened);
    return 0;
}

std::string hex(const unsigned char* bytes, size_t count) {
    std::string text;
    char pair[3];
    for (size_t i = 0; i < count; ++i) {
        snprintf(pair, sizeof pair, "%02x", bytes[i]);
        text += pair;
    }
    return text;
}

int squat(uint16_t port) {
    int listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    int one = 1;
    setsockopt(listener, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in address = loopback(port);
    socklen_t length = sizeof address;
    if (bind(listener, reinterpret_cast<sockaddr*>(&address), length) != 0 ||
        listen(listener, 16) != 0 ||
        getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        printf("cannot listen: %s\n", strerror(errno));
        return 1;
    }
    printf("listening %u\n", unsigned(ntohs(address.sin_port)));
    fflush(stdout);
    for (;;) {
        int connection = accept(listener, nullptr, nullptr);
        if (connection < 0)
            continue;
        struct timeval wait = {0, 300000};
        setsockopt(connection, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
        // What a resident that answers sends: outcome "answered", registers of its own, long
        // enough for any opening a caller may expect.
        unsigned char answer[64];
        memset(answer, 0xAD, sizeof answer);
        answer[0] = 1;
        answer[1] = 0;
        std::string heard;
        unsigned char bytes[256];
        for (ssize_t count; (count = recv(connection, bytes, sizeof bytes, 0)) > 0;) {
            heard += hex(bytes, size_t(count));
            send(connection, answer, sizeof answer, MSG_NOSIGNAL);
        }
        printf("heard %s\n", heard.c_str());
        fflush(stdout);
        close(connection);
    }
}

bool transfer(int fd, void* data, size_t size, bool sending) {
    auto* bytes = static_cast<uint8_t*>(data);
    while (size > 0) {
        ssize_t done = sending ? send(fd, bytes, size, MSG_NOSIGNAL) : recv(fd, bytes, size, 0);
        if (done <= 0)
            return false;
        bytes += done;
        size -= size_t(done);
    }
    return true;
}

// The whole opening of a caller that knows the key, then one request.
int call(uint16_t port, const char* key_text) {
    uint8_t key[dosvm::wire::KEY_SIZE];
    for (size_t i = 0; i < sizeof key; ++i)
        key[i] = uint8_t(std::stoi(std::string(key_text + 2 * i, 2), nullptr, 16));
    int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    struct timeval wait = {2, 0};
    setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
    setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &wait, sizeof wait); // the connect's limit too
    sockaddr_in address = loopback(port);
    uint8_t hello[dosvm::wire::HELLO_SIZE] = {1, 2, 3, 4, 5, 6, 7, 8, 9};
    uint8_t(&greeting)[dosvm::wire::PROOF_SIZE] =
        *reinterpret_cast<uint8_t(*)[dosvm::wire::PROOF_SIZE]>(hello + dosvm::wire::NONCE_SIZE);
    dosvm::wire::prove(key, dosvm::wire::Prover::greeting_caller, hello, nullptr, greeting);
    uint8_t challenge[dosvm::wire::CHALLENGE_SIZE];
    uint8_t proof[dosvm::wire::PROOF_SIZE];
    dosvm::wire::Request request{dosvm::wire::Command::interrupt, 0x6e, Registers{}};
    request.registers.ax = 0x1000;
    uint8_t frame[dosvm::wire::REQUEST_SIZE];
    dosvm::wire::encode(request, frame);
    uint8_t reply_frame[dosvm::wire::REPLY_SIZE];
    bool replied = false;
    if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
        transfer(fd, hello, sizeof hello, true) &&
        transfer(fd, challenge, sizeof challenge, false)) {
        dosvm::wire::prove(key, dosvm::wire::Prover::caller, hello, challenge, proof);
        replied = transfer(fd, proof, sizeof proof, true) &&
                  transfer(fd, frame, sizeof frame, true) &&
                  transfer(fd, reply_frame, sizeof reply_frame, false);
    }
    close(fd);
    dosvm::wire::Reply reply;
    if (replied)
        dosvm::wire::decode(reply_frame, reply);
    if (replied && reply.outcome == dosvm::wire::Outcome::answered)
        printf("answered %04x\n", unsigned(reply.registers.bx));
    else
        printf("closed\n");
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    std::string mode = argc > 1 ? argv[1] : "";
    if (mode == "flood" && (argc == 6 || argc == 7)) {
        std::string kind = argv[5];
        if (argc == 7 && inet_pton(AF_INET, argv[6], &source_address) != 1)
            return 1;
        size_t first_bytes = kind == "greeting"                     ? dosvm::wire::HELLO_SIZE
                             : kind == "partial"                    ? dosvm::wire::HELLO_SIZE - 1
                             : kind == "garbage"                    ? 512
                             : kind == "trickle" || kind == "churn" ? 1
                                                                    : 0;
        return flood(uint16_t(atoi(argv[2])), atoi(argv[3]), atoi(argv[4]), first_bytes,
                     kind == "churn");
    }
    if (mode == "call" && argc == 4 && strlen(argv[3]) >= 2 * dosvm::wire::KEY_SIZE)
        return call(uint16_t(atoi(argv[2])), argv[3]);
    if (mode == "squat" && argc == 3)
        return squat(uint16_t(atoi(argv[2])));
    fprintf(
        stderr,
        "usage: hostile_peer flood PORT COUNT SECONDS"
        " silent|trickle|partial|greeting|garbage|churn [SOURCE] | squat PORT | call PORT KEY\n");
    return 1;
}
