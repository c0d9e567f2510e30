# The two commands that matter: `make run` and `make test`. Both install what is
# missing first, so a fresh Debian 12 machine needs nothing done by hand.
BUILD ?= build
JOBS ?= $(shell nproc)
# The program `make run` starts: velmo (the drawing app) or ostrane (the PDF editor).
APP ?= velmo

.PHONY: install configure build benchmarks run test test-unit test-web test-e2e bench bench-ui clean

install:
	scripts/install.sh

# ccache keeps compiled objects across build folders (worktrees, CI's fresh
# clone), keyed by paths relative to the tree.
export CCACHE_BASEDIR := $(CURDIR)
export CCACHE_NOHASHDIR := true

# Debug information takes about a third of the compile time. CI builds once
# from a clean clone and reads no symbols, so it builds without (DEBUG_INFO=1
# keeps them); the compiled code is the same either way.
DEBUG_INFO ?= $(if $(CI),0,1)
NO_DEBUG_INFO_FLAGS := "-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=-O2 -DNDEBUG" "-DCMAKE_C_FLAGS_RELWITHDEBINFO=-O2 -DNDEBUG"

configure: install
	@if [ ! -f $(BUILD)/build.ninja ]; then \
	  cmake -S . -B $(BUILD) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
	    $(if $(filter 0,$(DEBUG_INFO)),$(NO_DEBUG_INFO_FLAGS)) \
	    $$(command -v ccache >/dev/null && echo -DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache); fi

build: configure
	cmake --build $(BUILD) -j $(JOBS)

# The benchmark programs, which the build leaves out: no test needs them.
benchmarks: build
	cmake --build $(BUILD) --target benchmarks -j $(JOBS)

run: build
	scripts/run.sh $(BUILD) $(APP)

# Installs and builds first, as phases of the run, so the summary times them too.
test:
	JOBS=$(JOBS) scripts/test.sh --build $(BUILD)

# Every benchmark in turn; the engine's drawings are generated once.
bench: benchmarks
	@[ -f $(BUILD)/bench-pdfs/a1-dense.pdf ] || $(BUILD)/make_bench_pdfs $(BUILD)/bench-pdfs
	$(BUILD)/engine_bench
	bench/compare_renderers.sh $(BUILD)
	$(BUILD)/markup_bench
	$(BUILD)/markup_read_bench
	$(BUILD)/compare_bench
	$(BUILD)/save_bench
	$(BUILD)/ostrane_engine_bench
	$(BUILD)/ostrane_file_tools_bench
	$(BUILD)/markup_write_bench
	$(BUILD)/search_bench
	$(BUILD)/page_edit_bench
	$(BUILD)/remap_bench
	$(BUILD)/redact_bench
	$(BUILD)/ocr_bench
	$(BUILD)/files_bench
	$(BUILD)/picture_bench
	$(BUILD)/ostrane_edit_model_bench
	$(BUILD)/ostrane_marks_bench
	$(BUILD)/ostrane_redact_bench
	$(BUILD)/ostrane_ocr_bench
	$(BUILD)/reading_bench
	$(BUILD)/text_edit_bench
	bench/setup_install.sh $(BUILD)

# First paint of the real window against pdftoppm, renders per zoom gesture, and
# the pages of both front ends in Chromium.
bench-ui: benchmarks
	bench/first_paint.sh $(BUILD)
	node bench/zoom_renders.mjs $(BUILD)
	node bench/view_modes.mjs $(BUILD)
	node bench/palette_query.mjs
	node bench/second_launch.mjs $(BUILD)
	node bench/editor_scroll.mjs $(BUILD)
	node bench/editor_zoom.mjs $(BUILD)
	node bench/editor_palette.mjs
	node bench/editor_organiser.mjs $(BUILD)
	node bench/editor_text_edit.mjs $(BUILD)
	node bench/annots_page.mjs $(BUILD)
	node bench/docs_editor.mjs $(BUILD)
	xvfb-run -a dbus-run-session -- node bench/docs_print.mjs $(BUILD)

clean:
	rm -rf $(BUILD)
