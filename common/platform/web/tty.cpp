// The terminal in the browser: the page's xterm.js terminal, reached through
// the host object that web/page.js hands to each run as Module.tty. Bytes
// only, as on POSIX; the escape sequences, the key decoding and the Esc
// deadline stay the terminal display's. The one blocking call, a read that
// waits, suspends the program with asyncify until a key or the deadline.
// The program runs in a worker of its own (web/worker.js), whose keys come
// as messages, which it sees only between its tasks: a look for keys
// without waiting (the break check of a long computation) lets the worker
// take its messages first once 40 ms have passed since it last did, so
// that a Ctrl-C ends even the longest search at once.
//
// The host: write(bytes); read(capacity, timeout_ms) -> Promise of bytes;
// take(capacity) -> bytes already there; columns, rows.
#include "common/platform/tty.hpp"

#include <emscripten.h>

#include <cstring>
#include <string>

namespace {

// NOLINTBEGIN: the bodies are JavaScript.
EM_JS(void, host_write, (const char* bytes, int length),
      { Module.tty.write(HEAPU8.slice(bytes, bytes + length)); });

EM_ASYNC_JS(int, host_read, (char* buffer, int capacity, int timeout_ms), {
    const bytes = await Module.tty.read(capacity, timeout_ms);
    HEAPU8.set(bytes, buffer);
    return bytes.length;
});

// Without waiting, so without suspending: the check for Ctrl-C before every
// output stays a plain call.
EM_JS(int, host_take, (char* buffer, int capacity), {
    const bytes = Module.tty.take(capacity);
    HEAPU8.set(bytes, buffer);
    return bytes.length;
});

EM_JS(int, host_size, (int* columns, int* rows), {
    HEAP32[columns >> 2] = Module.tty.columns;
    HEAP32[rows >> 2] = Module.tty.rows;
    return 1;
});

// NOLINTEND

bool opened = false;

// Lets the worker take the messages that have come (keys) when it has not
// for a while: the program is suspended for one turn of its event loop.
void take_messages() {
    constexpr double every_ms = 40;
    static double last = 0;
    const double now = emscripten_get_now();
    if (now - last < every_ms) return;
    emscripten_sleep(0);
    last = emscripten_get_now();
}

}  // namespace

namespace tty {

// Nothing to set up: the page's terminal is raw already (keys come as bytes,
// Ctrl-C as byte 3), and a crash ends only this run, which the page reports.
int open(std::string_view) {
    opened = true;
    return 0;
}

void close() { opened = false; }

bool size(int& columns, int& rows) { return host_size(&columns, &rows) != 0; }

bool write(std::string_view bytes) {
    if (!opened) return false;
    host_write(bytes.data(), static_cast<int>(bytes.size()));
    return true;
}

std::size_t read(char* buffer, std::size_t capacity, int timeout_ms) {
    if (!opened || capacity == 0) return 0;
    if (timeout_ms == 0) take_messages();
    int n = timeout_ms == 0 ? host_take(buffer, static_cast<int>(capacity))
                            : host_read(buffer, static_cast<int>(capacity), timeout_ms);
    return static_cast<std::size_t>(n);
}

std::string type() { return "xterm"; }  // xterm.js

// No signals in a page: Ctrl-C is a byte, the size never changes, and no one
// suspends or terminates the program from outside; Ctrl-Z stays a key.
unsigned take_events() { return 0; }
int end_code() { return 0; }
void end_by_signal() {}
void suspend(bool) {}
bool can_suspend() { return false; }

}  // namespace tty
