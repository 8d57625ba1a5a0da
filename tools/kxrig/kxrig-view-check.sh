#!/usr/bin/env bash
# Checks kxrig view against the program that wrote the log.
#
#   kxrig-view-check.sh replay VIEWER [WRITER...]
#     WRITER (default: VIEWER itself) runs every item on the default rig with
#     KX_REPORT_LOG set; VIEWER's "view" of that log must reach the same final
#     state and the same journal lines: each device's received reports, and
#     the reports it sent. Lines are compared as sets with their counts: a
#     line is logged just before its write, so two threads writing to one
#     device at once may reach the log and the device in different orders
#     (and the answers read interleave as the reading thread read them).
#     WRITER may be a Windows kxrig under Wine: "wine path/kxrig.exe".
#   kxrig-view-check.sh follow VIEWER
#     "view --follow" into a pipe shows each appended line within 200 ms, and
#     ends with the final state on SIGTERM.
#   kxrig-view-check.sh garbled VIEWER
#     a log with a garbled and a cut-short line: both named, the rest shown.
set -euo pipefail
mode=$1
viewer=$2
shift 2
writer=("$@")
[ ${#writer[@]} -gt 0 ] || writer=("$viewer")
# The checks run in a folder of their own: programs named by a relative path
# are found from here.
absolute() { if [ -e "$1" ]; then echo "$(cd "$(dirname "$1")" && pwd)/$(basename "$1")"; else echo "$1"; fi; }
viewer=$(absolute "$viewer")
for i in "${!writer[@]}"; do writer[i]=$(absolute "${writer[i]}"); done

tmp=$(mktemp -d "${TMPDIR:-/tmp}/kxrig-view.XXXXXX")
follower=
cleanup() {
  [ -z "$follower" ] || kill "$follower" 2>/dev/null || true
  rm -rf "$tmp"
}
trap cleanup EXIT
cd "$tmp"
unset KX_REPORT_LOG

fail() {
  echo "kxrig-view-check ($mode): $*" >&2
  exit 1
}

# A run of the items (default: all) with the log on, and the log's replay.
record_and_view() {
  KX_SIM_RIG=default KX_REPORT_LOG=run.log "${writer[@]}" --fast --trace "${@:-all}" </dev/null | tr -d '\r' >live.out
  [ -s run.log ] || fail "the writer left no log"
  head -n 1 run.log | tr -d '\r' | grep -q '^KX_REPORT_LOG 1 kxsdk ' || fail "the log's first line: $(head -n 1 run.log)"
  "$viewer" view --trace run.log >view.out 2>view.err || fail "view failed: $(cat view.err)"
}

# The final state, each device's block on one line (its lines joined by
# " | "), blocks sorted: the replay's rig has its devices in the order the log
# first names them.
final_state() {
  sed -n '/^final state:$/,$p' "$1" | tail -n +2 |
    awk '/^[^ ]/ && block != "" { print block; block = "" } { block = block $0 " | " } END { if (block != "") print block }' |
    sort
}

# One device's journal lines, received ones or sent ones.
journal() { # file label received|sent
  local pattern="^$2 +"
  sed '/^final state:$/,$d' "$1" | grep -E "$pattern" |
    if [ "$3" = sent ]; then grep -E "$pattern"'sends ' || true; else grep -vE "$pattern"'sends ' || true; fi
}

check_replay() {
  record_and_view
  ! grep -q skipped view.out || fail "view skipped lines: $(grep skipped view.out | head -n 3)"
  diff <(final_state live.out) <(final_state view.out) >final.diff || fail "final states differ:
$(cat final.diff)"
  for label in wheel pedals; do
    for kind in received sent; do
      journal live.out "$label" "$kind" | sort >"live.$label.$kind"
      journal view.out "$label" "$kind" | sort >"view.$label.$kind"
      [ -s "live.$label.$kind" ] || [ "$label.$kind" = pedals.sent ] || fail "the live run shows no $kind reports of the $label"
      diff "live.$label.$kind" "view.$label.$kind" >journal.diff || fail "the $label's $kind reports differ:
$(head -n 20 journal.diff)"
    done
  done
  echo "replay: $(wc -l <run.log) log lines; final state and $(cat live.*.* | wc -l) journal lines the same"
}

now_ms() { date +%s%3N; }

check_follow() {
  record_and_view revs wheel
  # The wheel's first reports, each with the line the replay showed for it.
  grep -E '^[0-9]+ 0006 [013] out ' run.log | head -n 8 >lines
  journal view.out wheel received | head -n 8 >expected
  [ "$(wc -l <lines)" -eq 8 ] && [ "$(wc -l <expected)" -eq 8 ] || fail "too short a run to follow"
  mkfifo out.fifo
  "$viewer" view --follow --trace follow.log >out.fifo 2>follow.err &
  follower=$!
  exec 3<out.fifo
  read -r -t 5 -u 3 first || fail "no output from the follower"
  [[ $first == "-- following follow.log" ]] || fail "first line: $first"
  # The file appears only now: the follower waits for it.
  echo "KX_REPORT_LOG 1 kxsdk check" >follow.log
  local worst=0 i=0
  while IFS= read -r line; do
    i=$((i + 1))
    want=$(sed -n "${i}p" expected)
    start=$(now_ms)
    printf '%s\n' "$line" >>follow.log
    while :; do
      read -r -t 2 -u 3 got || fail "nothing shown for log line $i within 2 s"
      [[ $got == "device "* ]] || break
    done
    elapsed=$(($(now_ms) - start))
    [ "$got" = "$want" ] || fail "line $i shown as \"$got\", the replay showed \"$want\""
    [ "$elapsed" -lt 200 ] || fail "line $i shown after $elapsed ms"
    [ "$elapsed" -le "$worst" ] || worst=$elapsed
  done <lines
  kill -TERM "$follower"
  cat <&3 >rest
  wait "$follower" || fail "the follower ended with status $? on SIGTERM"
  follower=
  grep -q '^-- done$' rest && grep -q '^final state:$' rest || fail "no final state after SIGTERM: $(cat rest)"
  echo "follow: 8 lines shown, the slowest after $worst ms"
}

check_garbled() {
  local wheel_line='100 0006 1 out 8 01F8811C02000000'
  {
    echo "KX_REPORT_LOG 1 kxsdk check"
    echo "$wheel_line"
    echo "200 0006 1 out 8 01F8ZZ1C02000000"
    echo "300 0006 3 out 64 FF0502010000"
    echo "400 1839 0 out 8 00F8130000000000"
    printf '500 0006 1 ou'
  } >garbled.log
  "$viewer" view --trace garbled.log >view.out 2>view.err || fail "view failed: $(cat view.err)"
  grep -qx 'log      line 3 skipped: the bytes are not hex digits in pairs' view.out || fail "line 3: $(cat view.out)"
  grep -qx 'log      line 4 skipped: the length says 64 bytes, the line has 6 (cut short?)' view.out ||
    fail "line 4: $(cat view.out)"
  grep -qx 'log      line 6 skipped: too few fields (the line is cut short?)' view.out || fail "line 6: $(cat view.out)"
  [ "$(grep -c '^wheel  ' view.out)" -eq 1 ] && [ "$(grep -c '^pedals ' view.out)" -eq 1 ] ||
    fail "the good lines around them: $(cat view.out)"
  grep -qx 'kxrig: 3 lines of garbled.log skipped' view.err || fail "summary: $(cat view.err)"
  echo "not-a-log" >other.log
  ! "$viewer" view --trace other.log >/dev/null 2>view.err || fail "a file that is no log was replayed"
  grep -q 'is no report log' view.err || fail "no log: $(cat view.err)"
  echo "garbled: the three bad lines named, the others shown"
}

case $mode in
replay) check_replay ;;
follow) check_follow ;;
garbled) check_garbled ;;
*) fail "unknown mode" ;;
esac
