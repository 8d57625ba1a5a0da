#!/usr/bin/env bash
# Runs kxrig --fast in tmux panes of 80x24 and 120x45 and checks what a user
# sees: the live view's last frame fits the pane (no line wider, the title on
# the top row) and shows the LEDs, the display and the force; the scroll-back
# holds the final state and no frame; colour follows NO_COLOR; and Ctrl-C in
# the middle of a run gives the normal screen and the cursor back.
#
#   tools/kxrig/kxrig-terminal-check.sh path/to/kxrig
#
# The last frame is seen by replaying, in a second pane of the same size,
# everything kxrig wrote up to the moment it left the alternate screen.
# Exit status 0 when every check holds, 1 otherwise, 77 when tmux is missing.
# KEEP=1 keeps the captured output and frames in the temporary folder.
set -uo pipefail

kxrig=${1:?usage: $0 path/to/kxrig}
if ! command -v tmux >/dev/null 2>&1; then
  echo "tmux is not installed: skipped"
  exit 77
fi

work=$(mktemp -d "${TMPDIR:-/tmp}/kxrig-terminal.XXXXXX")
socket="kxrig-check-$$-$RANDOM"
tmux_() { tmux -L "$socket" -f /dev/null "$@"; }
cleanup() {
  tmux_ kill-server >/dev/null 2>&1
  if [ -n "${KEEP:-}" ]; then echo "kept in $work"; else rm -rf "$work"; fi
}
trap cleanup EXIT

failures=0
fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}

# Waits until the pane's title is the text (a pane sets its title in the order
# of its output, so everything written before it has been read by then).
title_wait() {
  local pane=$1 prefix=$2 limit=$((SECONDS + 180))
  while [ $SECONDS -lt $limit ]; do
    local title
    title=$(tmux_ display-message -p -t "$pane" '#{pane_title}' 2>/dev/null) || return 1
    case $title in "$prefix"*) echo "$title"; return 0 ;; esac
    sleep 0.1
  done
  return 1
}

# Waits until the pane shows the alternate screen with kxrig's view on it.
view_wait() {
  local pane=$1 limit=$((SECONDS + 180))
  while [ $SECONDS -lt $limit ]; do
    if [ "$(tmux_ display-message -p -t "$pane" '#{alternate_on}')" = 1 ] &&
      tmux_ capture-pane -p -t "$pane" | grep -q 'latest reports:'; then
      return 0
    fi
    sleep 0.1
  done
  return 1
}

# Characters (not bytes) of the longest line of the file.
widest() {
  perl -CSD -ne 'chomp; $w = length if length > $w; END { print $w + 0 }' "$1"
}

# kxrig in a new pane: it starts once the pane's output is piped to a file,
# and the pane's title then reports its exit status.
start() {
  local name=$1 columns=$2 rows=$3 environment=$4 arguments=$5
  tmux_ new-session -d -s "$name" -x "$columns" -y "$rows" \
    "tmux wait-for start-$name; trap true INT; env $environment '$kxrig' $arguments; printf '\\033]2;kxrig-exited %d\\033\\\\' \$?; exec sleep 600"
  tmux_ pipe-pane -o -t "$name" "cat > '$work/$name.raw'"
  tmux_ wait-for -S "start-$name"
}

check_run() {
  local columns=$1 rows=$2 environment=$3 name="run${1}x$2"
  echo "== kxrig --fast at ${columns}x$rows ($environment)"
  start "$name" "$columns" "$rows" "$environment" "--fast"
  local title
  if ! title=$(title_wait "$name" "kxrig-exited"); then
    fail "${columns}x$rows: kxrig did not end"
    return
  fi
  [ "$title" = "kxrig-exited 0" ] || fail "${columns}x$rows: kxrig ended with '$title'"
  [ "$(tmux_ display-message -p -t "$name" '#{alternate_on} #{cursor_flag}')" = "0 1" ] ||
    fail "${columns}x$rows: the normal screen or the cursor is not back"

  # The scroll-back: the final state once, no frame of the live view.
  tmux_ capture-pane -p -J -S - -E - -t "$name" >"$work/$name.history"
  [ "$(grep -c '^final state:' "$work/$name.history")" = 1 ] || fail "${columns}x$rows: no final state in the scroll-back"
  ! grep -q 'latest reports:' "$work/$name.history" || fail "${columns}x$rows: a frame reached the scroll-back"

  # The last frame, as the pane showed it before kxrig left the alternate screen.
  local raw="$work/$name.raw" frame="$work/$name.frame" replay="replay${columns}x$rows"
  perl -0777 -ne 'my $i = rindex($_, "\e[?1049l"); print substr($_, 0, $i) if $i >= 0' "$raw" >"$frame.raw"
  [ -s "$frame.raw" ] || { fail "${columns}x$rows: kxrig never left the alternate screen"; return; }
  tmux_ new-session -d -s "$replay" -x "$columns" -y "$rows" \
    "cat '$frame.raw'; printf '\\033]2;replayed\\033\\\\'; exec sleep 600"
  title_wait "$replay" "replayed" >/dev/null || { fail "${columns}x$rows: the replay did not end"; return; }
  tmux_ capture-pane -p -J -t "$replay" >"$frame"
  local width lines
  width=$(widest "$frame")
  lines=$(wc -l <"$frame")
  [ "$width" -le "$columns" ] || fail "${columns}x$rows: a line of $width columns in a pane of $columns"
  [ "$lines" -le "$rows" ] || fail "${columns}x$rows: $lines rows in a pane of $rows"
  grep -q -- '-- done' "$frame" || fail "${columns}x$rows: the last frame lost its top rows"
  local part
  while IFS= read -r part; do
    grep -q -- "$part" "$frame" || fail "${columns}x$rows: the last frame does not show '$part'"
  done < <(layout_parts "$columns")
  grep -q 'latest reports:' "$frame" || fail "${columns}x$rows: the last frame has no journal"

  # Colour: LEDs are drawn with colour sequences unless NO_COLOR is set.
  case $environment in
    *NO_COLOR=?*) ! grep -q $'\e\\[2m\|\e\\[38;2;' "$frame.raw" || fail "${columns}x$rows: colour despite NO_COLOR" ;;
    *) grep -q $'\e\\[2m' "$frame.raw" || fail "${columns}x$rows: no colour in a terminal" ;;
  esac
  echo "   last frame: $lines rows, widest line $width columns"
}

# What the last frame must show: the LEDs, the display and the force, as the
# compact layout (80 columns) or the wide one labels them.
layout_parts() {
  if [ "$1" -lt 100 ]; then
    printf '%s\n' '^kxrig ' '^revs ' '^base ' '^display ' '^force ' '^HUD '
  else
    printf '%s\n' '^-- done' '^  rim rev LEDs ' '^  flag LEDs ' '^  display ' '^  constant force ' '^  HUD '
  fi
}

check_interrupt() {
  local name=interrupt
  echo "== Ctrl-C during a run at 80x24"
  start "$name" 80 24 "" ""
  view_wait "$name" || { fail "Ctrl-C: the live view did not appear"; return; }
  tmux_ send-keys -t "$name" C-c
  local title
  title=$(title_wait "$name" "kxrig-exited") || { fail "Ctrl-C: kxrig did not end"; return; }
  [ "$title" = "kxrig-exited 130" ] || fail "Ctrl-C: kxrig ended with '$title', not by the signal"
  [ "$(tmux_ display-message -p -t "$name" '#{alternate_on} #{cursor_flag}')" = "0 1" ] ||
    fail "Ctrl-C: the normal screen or the cursor is not back"
  tmux_ capture-pane -p -J -S - -E - -t "$name" >"$work/$name.history"
  ! grep -q 'latest reports:' "$work/$name.history" || fail "Ctrl-C: a frame reached the scroll-back"
}

check_run 80 24 ""
check_run 120 45 "NO_COLOR=1"
check_interrupt

if [ $failures -ne 0 ]; then
  echo "$failures check(s) failed"
  exit 1
fi
echo "every check holds"
