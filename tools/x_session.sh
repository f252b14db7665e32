# Sourced by the tools that drive the real window: a private X server (Xvfb)
# that SDL finds alone, the program's window on it, screenshots of it, and the
# clean-up. The sourcing script sets display, work (with a runtime folder),
# shots, say() and fail() first.

# Starts the server and waits until it answers; the program and the server
# stop when the script ends, however it ends.
start_x() {
  Xvfb "$display" -screen 0 1280x860x24 -nolisten tcp > "$work/xvfb.log" 2>&1 &
  xvfb=$!
  app=""
  trap stop_x EXIT
  export DISPLAY=$display XDG_RUNTIME_DIR=$work/runtime
  unset DBUS_SESSION_BUS_ADDRESS WAYLAND_DISPLAY SDL_VIDEO_DRIVER SDL_RENDER_DRIVER
  for _ in $(seq 50); do xdotool getmouselocation >/dev/null 2>&1 && break; sleep 0.1; done
}

stop_x() {
  if [ -n "$app" ]; then kill "$app" 2>/dev/null || true; wait "$app" 2>/dev/null || true; fi
  kill "$xvfb" 2>/dev/null || true
}

shot() {
  ffmpeg -loglevel error -y -f x11grab -video_size 1280x860 -i "$display" -frames:v 1 "$shots/$1.png"
  say "screenshot $1.png"
}

# Keys as a hand presses them: a chord's modifier is held a moment around the
# key (sent all at once, about one Ctrl+O in ten went unseen by the window).
key() {
  local k
  for k in "$@"; do
    case $k in
      ctrl+*) xdotool keydown ctrl; sleep 0.08; xdotool key "${k#ctrl+}"; sleep 0.08; xdotool keyup ctrl ;;
      *) xdotool key "$k" ;;
    esac
    sleep 0.5
  done
}

# Starts the program (a command and its arguments, output to $work/app.log) and
# waits for its window: sets app, wid and the window's place and size (wx, wy,
# ww, wh), and gives the window the keys.
start_window() {
  "$@" > "$work/app.log" 2>&1 &
  app=$!
  wid=""
  for _ in $(seq 480); do
    wid=$(xdotool search --onlyvisible --class obscurio 2>/dev/null | head -1 || true)
    [ -n "$wid" ] && break
    sleep 0.25
  done
  [ -n "$wid" ] || fail "no window"
  sleep 1
  eval "$(xdotool getwindowgeometry --shell "$wid")"
  wx=$X wy=$Y ww=$WIDTH wh=$HEIGHT
  xdotool windowfocus --sync "$wid" 2>/dev/null || xdotool windowfocus "$wid"
}
stop() { kill "$app"; wait "$app" 2>/dev/null || true; app=""; }

# The title a window manager shows (the UTF-8 one).
title() { xprop -id "$wid" _NET_WM_NAME | sed -n 's/^_NET_WM_NAME(UTF8_STRING) = "\(.*\)"$/\1/p'; }
# Waits until the title is $1, up to $2 quarter seconds (default 240).
wait_title() {
  local want=$1 now=""
  for _ in $(seq "${2:-240}"); do
    now=$(title)
    [ "$now" = "$want" ] && return 0
    sleep 0.25
  done
  fail "the title is \"$now\", not \"$want\""
}
typed() { xdotool type --delay 10 "$1"; sleep 0.5; }
