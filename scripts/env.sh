# Sourced by the scripts: common locations and the compiler cache set-up.
repo_root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build_dir="${PELOR_BUILD_DIR:-$repo_root/build}"

# ccache keyed on paths relative to the clone, so another clone in another
# folder hits the same cache entries.
export CCACHE_BASEDIR="$repo_root"
export CCACHE_NOHASHDIR=true
export CCACHE_COMPILERCHECK=content
export CCACHE_SLOPPINESS=pch_defines,time_macros,include_file_mtime,include_file_ctime
export CCACHE_MAXSIZE="${CCACHE_MAXSIZE:-8G}"

# Parallel jobs for builds and tests: the processors this run may use, or
# PELOR_JOBS (several builds sharing one machine).
jobs="${PELOR_JOBS:-$(nproc 2>/dev/null || echo 2)}"

stage_start() { stage_name="$1"; stage_t0=$(date +%s); echo "== $stage_name"; }
stage_end() { echo "== $stage_name: $(( $(date +%s) - stage_t0 )) s"; }

configure() { # configure <dir> [cmake args...]
  local dir="$1"; shift
  cmake -S "$repo_root" -B "$dir" -G Ninja "$@" >/dev/null
}
