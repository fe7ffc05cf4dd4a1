// The check build's clock (web/CMakeLists.txt, NAME_page_check): the page's
// platform layer lets its worker take its messages, and so suspends the
// run, at a look for keys once 40 ms have passed since it last did; on this
// clock 40 ms pass between any two looks, so that every look for keys
// suspends the run. The program's own time (std::chrono's steady clock,
// which times the answers of the terminal) stays the real one.
mergeInto(LibraryManager.library, {
  emscripten_get_now: function() {
    _emscripten_get_now.ms = (_emscripten_get_now.ms || 0) + 40;
    return _emscripten_get_now.ms;
  },
  clock_gettime__sig: 'iii',
  clock_gettime: function(clk_id, tp) {
    var now = clk_id === {{{ cDefine('CLOCK_REALTIME') }}} ? Date.now() : performance.now();
    {{{ makeSetValue('tp', C_STRUCTS.timespec.tv_sec, '(now/1000)|0', 'i32') }}};
    {{{ makeSetValue('tp', C_STRUCTS.timespec.tv_nsec, '((now % 1000)*1000*1000)|0', 'i32') }}};
    return 0;
  },
});
