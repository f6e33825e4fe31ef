# One build for the host, the engine and the web root.
# `make run` and `make test` install what is missing first.

BUILD      ?= build
NATIVE_DIR := $(BUILD)/native
WASM_DIR   := $(BUILD)/wasm
FUZZ_DIR   := $(BUILD)/fuzz
JOBS       ?= $(shell nproc)

.PHONY: all deps wasm native build run test bench fuzz clean

all: build

deps:
	@scripts/install-deps

wasm: deps
	@scripts/build-wasm $(WASM_DIR)

native: deps wasm
	@cmake -S . -B $(NATIVE_DIR) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
	@cmake --build $(NATIVE_DIR) -j $(JOBS)

build: native

run: build
	@scripts/run $(NATIVE_DIR)/src-native/quillavent

test: build
	@scripts/test $(BUILD)

bench: build
	@scripts/bench $(BUILD)

fuzz: deps
	@FUZZ_SECONDS=$${FUZZ_SECONDS:-600} scripts/fuzz $(FUZZ_DIR)

clean:
	rm -rf $(BUILD) src/wasm/engine.mjs src/wasm/engine.wasm
