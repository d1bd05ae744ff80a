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

# Each stage prints its wall time and its processor time (user and system
# time of every process of the stage that was waited for: the shell's
# children's times), and the load average beside them, so that a stage's
# work can be told from the time other work on the machine took from it.
children_cpu() { # processor seconds (hundredths) of this shell's waited-for children
  local stat
  stat="$(cat /proc/$$/stat 2>/dev/null)" || { echo 0; return; }
  stat="${stat##*) }"
  set -- $stat
  # After the command name: state is field 3, so cutime and cstime (fields 16
  # and 17) are the 14th and 15th here.
  echo $(( (${14} + ${15}) * 100 / $(getconf CLK_TCK) ))
}
stage_start() { stage_name="$1"; stage_t0=$(date +%s); stage_cpu0=$(children_cpu); echo "== $stage_name"; }
stage_end() {
  local cpu=$(( $(children_cpu) - stage_cpu0 ))
  echo "== $stage_name: $(( $(date +%s) - stage_t0 )) s (processor $(( cpu / 100 )) s, load $(cut -d' ' -f1-3 /proc/loadavg))"
}

# Runs a command whose compilers keep their heaps on transparent huge pages,
# where the system gives them on request (glibc's malloc asks for them):
# fewer page faults. For clang's syntax-only parses of the check that each
# source compiles on its own: 358 processor seconds where 382 on two
# processors (system time 43 where 58). Not for the builds, whose compiles
# took as long or longer so (the faulting of huge pages costs clang's code
# generation more system time than it saves; GCC's own collector does not
# ask for them), nor for the tests, which run with the allocator as users
# have it.
with_huge_pages() { # with_huge_pages <command> [args...]
  GLIBC_TUNABLES="${GLIBC_TUNABLES:+$GLIBC_TUNABLES:}glibc.malloc.hugetlb=1" "$@"
}

configure() { # configure <dir> [cmake args...]
  local dir="$1"; shift
  cmake -S "$repo_root" -B "$dir" -G Ninja "$@" >/dev/null
}
