# The two commands of the README: `make run` and `make test`.
JOBS ?= $(shell nproc)
BUILD ?= build
ASAN_BUILD ?= build-sanitize
TSAN_BUILD ?= build-tsan
CMAKE_FLAGS ?=
# The compiler cache hits across clones in other folders: paths are taken relative to the tree and
# the working folder is left out of the hash.
export CCACHE_BASEDIR ?= $(CURDIR)
export CCACHE_NOHASHDIR ?= 1

.PHONY: all bootstrap web configure build run command-map test test-web test-native test-asan test-tsan format format-check bench soak clean

# The web bundle is built again only when a file it is made from changed, so that `make run` on an
# unchanged tree starts the program at once.
WEB_STAMP := web/dist/.built
WEB_INPUTS := $(shell find web -path web/node_modules -prune -o -path web/dist -prune -o -type f -print 2>/dev/null)

all: build

bootstrap:
	@scripts/bootstrap

web: bootstrap $(WEB_STAMP)

$(WEB_STAMP): $(WEB_INPUTS)
	@cd web && npm run --silent build && touch dist/.built

# The benchmarks are built (not run) with everything else, so that they cannot break unseen.
configure: bootstrap
	@cmake -S . -B $(BUILD) -G Ninja -DHOLVANTA_BENCH=ON $(CMAKE_FLAGS) >/dev/null

build: web configure
	@cmake --build $(BUILD) -j $(JOBS)

run: web $(BUILD)/build.ninja
	@cmake --build $(BUILD) -j $(JOBS) --target holvanta
	./$(BUILD)/holvanta

# The page's contract with the agent (web/src/lib/agentContract.generated.ts: commands with their
# arguments and replies, events with their payloads, the records they carry), written again from the
# command table after a row, a record or an event changed; the build's tests fail until they match.
command-map: configure
	@cmake --build $(BUILD) -j $(JOBS) --target holvanta_command_map_json
	@node web/scripts/command-map.mjs $(BUILD)/command_map.json

test-web: bootstrap
	@cd web && npm run --silent lint && npm test --silent

$(BUILD)/build.ninja:
	@$(MAKE) --no-print-directory configure

# `make test` compiles each test once where one build proves it: the ordinary (g++) build with the
# window and end-to-end tests, the unit and integration tests under AddressSanitizer and UBSan, the
# tests that run the program's threads under ThreadSanitizer. Every build treats warnings as errors,
# and each phase prints its time (scripts/phase).
PHASE := $(CURDIR)/scripts/phase

# The ordinary build, as `make run` builds it, plus holvanta_e2e (which WebDriver drives in the
# end-to-end tests); its tests are those of the real window and the build itself.
test-native: web bootstrap
	@cmake -S . -B $(BUILD) -G Ninja -DHOLVANTA_BENCH=ON -DHOLVANTA_AUTOMATION=ON -DHOLVANTA_WERROR=ON \
	  -DHOLVANTA_UNIT_TESTS=OFF $(CMAKE_FLAGS) >/dev/null
	@$(PHASE) "native build" cmake --build $(BUILD) -j $(JOBS)
	@cd $(BUILD) && $(PHASE) "native tests (window, end to end)" \
	  xvfb-run -a -s "-screen 0 1280x800x24" ctest -j $(JOBS) --output-on-failure --timeout 300

# Unit and integration tests under AddressSanitizer and UndefinedBehaviorSanitizer, built with clang
# so that the same build holds the libFuzzer targets (a short run of each). Line tables are all the
# reports need of debug information.
SANITIZER_DEBUG_FLAGS := -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS_DEBUG=-gline-tables-only \
  -DCMAKE_C_FLAGS_DEBUG=-gline-tables-only -DHOLVANTA_GUI=OFF -DHOLVANTA_WERROR=ON
test-asan: bootstrap
	@CC=clang-16 CXX=clang++-16 cmake -S . -B $(ASAN_BUILD) -G Ninja $(SANITIZER_DEBUG_FLAGS) \
	  -DHOLVANTA_SANITIZE=ON -DHOLVANTA_FUZZ=ON >/dev/null
	@$(PHASE) "ASan/UBSan build" cmake --build $(ASAN_BUILD) -j $(JOBS)
	@cd $(ASAN_BUILD) && ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
	  $(PHASE) "ASan/UBSan tests (unit, integration, fuzz)" ctest -j $(JOBS) --output-on-failure --timeout 600 -LE gui

# The tests that run the program's threads (THREADS in tests/CMakeLists.txt) under ThreadSanitizer,
# built with clang like the ASan build. Kernels with wide mmap randomisation (vm.mmap_rnd_bits 32)
# break clang 16's sanitizer memory layout, so the tests run without address randomisation where the
# machine lets us turn it off (a container may refuse).
NO_ASLR := $(shell setarch -R true 2>/dev/null && echo setarch -R)
test-tsan: bootstrap
	@CC=clang-16 CXX=clang++-16 cmake -S . -B $(TSAN_BUILD) -G Ninja $(SANITIZER_DEBUG_FLAGS) -DHOLVANTA_TSAN=ON >/dev/null
	@$(PHASE) "TSan build" cmake --build $(TSAN_BUILD) -j $(JOBS)
	@cd $(TSAN_BUILD) && TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1" \
	  $(PHASE) "TSan tests (threaded)" $(NO_ASLR) ctest -j $(JOBS) --output-on-failure --timeout 600 -LE 'gui|build'

# The C++ sources as .clang-format lays them out; one clang-format version, so that every machine
# agrees on the layout.
CLANG_FORMAT := clang-format-16
CXX_SOURCES = $(shell git ls-files '*.cpp' '*.hpp' '*.h' 2>/dev/null)
format: bootstrap
	@$(CLANG_FORMAT) -i $(CXX_SOURCES)
format-check: bootstrap
	@$(CLANG_FORMAT) --dry-run -Werror $(CXX_SOURCES) || { echo "run 'make format'"; exit 1; }

test:
	@$(PHASE) "install" $(MAKE) --no-print-directory bootstrap
	@$(PHASE) "format" $(MAKE) --no-print-directory format-check
	@$(PHASE) "web (lint, tests, bundle)" $(MAKE) --no-print-directory test-web web
	@$(MAKE) --no-print-directory test-native test-asan test-tsan

# The figures: each bench_* program prints its own. The window figures need the GTK and end-to-end
# builds and a display; the library benchmarks run in-process. Then the real program with its real
# interface on a private desktop of its own, as a child leaves it, beside timekpr-next (which the
# bench's own set-up installs), four states of three minutes each (HOLVANTA_BENCH_STATE_SECONDS
# shortens them), the floors of the engine and of the interface's stack (its page, web/bench), and
# the parent's round trip in the end-to-end build (the PIN page, the child's home after the parent's
# pages, beside a fresh one).
bench: web bootstrap
	@bench/real_day/peer setup
	@cmake -S . -B build-bench -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DHOLVANTA_BENCH=ON -DHOLVANTA_AUTOMATION=ON >/dev/null
	@cmake --build build-bench -j $(JOBS) --target holvanta_benches
	@cd web && npx --no-install vite build --logLevel warn -c bench/vite.config.ts --outDir $(CURDIR)/build-bench/stack-floor
	@xvfb-run -a -s "-screen 0 1280x800x24" dbus-run-session -- sh -c \
	  'status=0; for b in build-bench/bench/*/bench_*; do [ -x "$$b" ] || continue; \
	   case "$$b" in */bench_real_day|*/bench_bare_webview) continue;; esac; echo "== $$b"; "$$b" || status=1; done; exit $$status'
	@status=0; build-bench/bench/real_day/bench_real_day build-bench/holvanta build-bench/bench/real_day/bench_bare_webview \
	  build-bench/stack-floor/stack-floor.html build-bench/tests/e2e/holvanta_e2e || status=$$?; bench/real_day/peer remove; \
	  exit $$status

# The long runs: each fuzz target for five minutes from its corpus, the hostile backend for a
# simulated hour, and the real program killed at two hundred random moments.
soak: test-asan web bootstrap
	@for f in $(ASAN_BUILD)/tests/fuzz/*_fuzz; do mkdir -p $(ASAN_BUILD)/soak/$$(basename $$f) && \
	  $$f -max_total_time=300 -max_len=4096 -timeout=10 $(ASAN_BUILD)/soak/$$(basename $$f) tests/fuzz/corpus/$$(basename $$f) || exit 1; done
	@cmake -S . -B $(BUILD) -G Ninja -DHOLVANTA_BENCH=ON -DHOLVANTA_AUTOMATION=ON -DHOLVANTA_UNIT_TESTS=ON \
	  $(CMAKE_FLAGS) >/dev/null
	@cmake --build $(BUILD) -j $(JOBS) --target holvanta_hostile_backend_tests holvanta_kill_soak holvanta_program_under_test
	@HOLVANTA_HOSTILE_MINUTES=60 $(BUILD)/tests/integration/holvanta_hostile_backend_tests
	@xvfb-run -a -s "-screen 0 1280x800x24" dbus-run-session -- \
	  $(BUILD)/tests/soak/holvanta_kill_soak $(BUILD)/tests/gui/holvanta_program_under_test 200

clean:
	rm -rf $(BUILD) $(ASAN_BUILD) $(TSAN_BUILD) build-bench web/dist
