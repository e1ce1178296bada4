# Environment for running the tests and the program on a machine without a GPU.
# Sourced by tools/test.sh and tools/run.sh.
export CALCUVIA_ALLOW_CPU_DEVICES=1          # PoCL's CPU device counts as a compute device
export QT_OPENGL_NO_SANITY_CHECK=1           # threaded OpenGL on llvmpipe
export POCL_CACHE_DIR="${POCL_CACHE_DIR:-${TMPDIR:-/tmp}/calcuvia-pocl-cache}"
