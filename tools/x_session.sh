# Sourced by the tools that drive the real window: a private X server (Xvfb)
# that SDL finds alone, screenshots of it, and the clean-up. The sourcing
# script sets display, work (with a runtime folder), shots and say() first, and
# keeps the program it starts in $app.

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
