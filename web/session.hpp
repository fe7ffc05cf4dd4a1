// One run of a program on the page: the real terminal display (over
// common/platform/web/tty.cpp) with a plain display alongside it, whose text, exactly what
// print mode writes for the same answers, the page offers as "Save text".
#pragma once

// Runs the body to its end and gives its exit code; the session's text goes
// to the page (Module.tty.transcript) whatever the end.
int run_in_browser(void (*body)());
