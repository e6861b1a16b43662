# Times the stages of a script: `stage NAME` ends the stage running and
# starts NAME; `stages_report` ends the last one and prints, for each, its
# wall time and the CPU time (user + system) of the programs it ran. With
# VANTOR_STAGE_LOG set, the lines go to that file, so that a caller can
# print the stages of several scripts together.

_stage_name=""
_stage_wall=0
_stage_cpu=0

_stage_times=$(mktemp)

# Sets _stage_cpu_now to the user + system seconds of the shell's finished
# children. The builtin must run in this shell, never in a command
# substitution: a subshell counts only its own children.
_stage_read_cpu() {
  times >"$_stage_times"
  _stage_cpu_now=$(stage_cpu_of "$_stage_times")
}

# The user + system seconds of the finished children in FILE, the output of
# the `times` builtin.
stage_cpu_of() {
  awk 'NR == 2 {
    total = 0
    for (i = 1; i <= 2; i++) { split($i, t, /[ms]/); total += t[1] * 60 + t[2] }
    printf "%.2f", total
  }' "$1"
}

# Adds a stage line that this shell did not time: NAME, its wall and CPU
# seconds, and a remark.
stage_add_line() {
  local line
  line=$(printf '%-10s wall %7.1f s   cpu %7.1f s%s' "$1" "$2" "$3" "${4:+   $4}")
  if [ -n "${VANTOR_STAGE_LOG:-}" ]; then echo "$line" >>"$VANTOR_STAGE_LOG"; else _stage_lines+=("$line"); fi
}

_stage_end() {
  [ -n "$_stage_name" ] || return 0
  local wall cpu
  wall=$(awk -v a="$_stage_wall" -v b="$(date +%s.%N)" 'BEGIN { printf "%.1f", b - a }')
  _stage_read_cpu
  cpu=$(awk -v a="$_stage_cpu" -v b="$_stage_cpu_now" 'BEGIN { printf "%.1f", b - a }')
  stage_add_line "$_stage_name" "$wall" "$cpu"
  _stage_name=""
}

# Ends the stage running, without starting another.
stage_end_now() {
  _stage_end
}

stage() {
  _stage_end
  _stage_name=$1
  _stage_wall=$(date +%s.%N)
  _stage_read_cpu
  _stage_cpu=$_stage_cpu_now
}

stages_report() {
  _stage_end
  rm -f "$_stage_times"
  [ -z "${VANTOR_STAGE_LOG:-}" ] || return 0
  [ "${#_stage_lines[@]}" -gt 0 ] || return 0
  echo "Stages:"
  printf '  %s\n' "${_stage_lines[@]}"
}

_stage_lines=()
