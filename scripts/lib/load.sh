# Busy loops beside the tests, so that a test racing the machine's speed
# fails where someone looks rather than by chance in CI. `load_start N`
# starts N loops that only spin, at this shell's priority, in its session
# (where the kernel groups by session, they share the tests' group) and on
# the cores it may use (taskset carries over), and sets VANTOR_UNDER_LOAD for
# what runs beside them; `load_stop` ends them.
#
# The loops are no children of this shell: the `times` of a stage stay the
# tests' own. Each ends by itself once its flag file is gone or this shell
# is, so that a killed run leaves none spinning.

_load_dir=""

load_start() {
  local i
  # A test that cannot keep what it checks under load skips itself on it.
  export VANTOR_UNDER_LOAD=1
  _load_dir=$(mktemp -d)
  : >"$_load_dir/on"
  for ((i = 0; i < $1; i++)); do
    # The subshell ends at once and the loop is reparented: never waited
    # for, its CPU time counts in no stage.
    (bash -c '
      while [ -e "$1" ] && kill -0 "$2" 2>/dev/null; do
        i=0
        while ((i++ < 200000)); do :; done
      done' load "$_load_dir/on" "$$" &)
  done
}

load_stop() {
  unset VANTOR_UNDER_LOAD
  [ -n "$_load_dir" ] || return 0
  rm -rf "$_load_dir"
  _load_dir=""
}
