#!/usr/bin/env bash
# The web browser of a trial on a machine without one. Registered as the session's http
# handler, it is handed the fake Drive's authorization address when DriveTovra signs in: it
# asks the fake (loopback addresses only, nothing else is contacted) and follows the redirect
# it answers as a browser does. For a desktop client (fakedrive --client-type desktop) that is
# DriveTovra's own loopback address, fetched like any page; for an iOS client it is the
# reversed client id's URL scheme, handed to the desktop's handler of that scheme through GIO
# (xdg-open without it), from an environment without the suite's OAuth client settings, as a
# browser started long before DriveTovra would.
#
#   approve-sign-in.sh --register     become the session's http handler
#   approve-sign-in.sh --unregister   stop being it
#   approve-sign-in.sh URL            approve one sign-in (what the desktop runs)
#
# The fake must approve at once (fakedrive --sign-in-as EMAIL): its account page needs a person.
set -euo pipefail

desktop_id=fakedrive-approve-sign-in.desktop
applications="${XDG_DATA_HOME:-$HOME/.local/share}/applications"
mimeapps="${XDG_CONFIG_HOME:-$HOME/.config}/mimeapps.list"
program_bus_name=com.quandelmorrix.drivetovra

say() { echo "approve-sign-in: $*" >&2; }

case "${1:-}" in
--register)
  command -v xdg-mime >/dev/null || { say "xdg-mime is missing: install xdg-utils (scripts/install-deps.sh)"; exit 1; }
  self=$(realpath "$0")
  # Desktop-entry quoting: the path in double quotes, with \ " ` $ escaped.
  quoted=$(printf '%s' "$self" | sed -e 's/[\\"`$]/\\\\&/g')
  mkdir -p "$applications"
  # The handler it replaces comes back with --unregister.
  if [ ! -f "$applications/$desktop_id" ]; then
    xdg-mime query default x-scheme-handler/http >"$applications/$desktop_id.previous" 2>/dev/null || true
  fi
  printf '[Desktop Entry]\nType=Application\nName=fakedrive sign-in approval\nNoDisplay=true\nExec="%s" %%u\nMimeType=x-scheme-handler/http;\n' \
    "$quoted" >"$applications/$desktop_id"
  xdg-mime default "$desktop_id" x-scheme-handler/http
  echo "http addresses now go to $self (undo: $0 --unregister)"
  exit 0
  ;;
--unregister)
  [ -f "$mimeapps" ] && sed -i "/=$desktop_id;\{0,1\}\$/d" "$mimeapps"
  previous=$(cat "$applications/$desktop_id.previous" 2>/dev/null || true)
  if [ -n "$previous" ] && [ "$previous" != "$desktop_id" ]; then
    xdg-mime default "$previous" x-scheme-handler/http
  fi
  rm -f "$applications/$desktop_id" "$applications/$desktop_id.previous"
  echo "http addresses go to ${previous:-the default browser} again"
  exit 0
  ;;
"" | -*)
  sed -n '2,15p' "$0" | sed 's/^# \{0,1\}//' >&2
  exit 2
  ;;
esac

loopback='^http://(127\.0\.0\.1|localhost|\[::1\]):([0-9]+)(/[^#[:space:]]*)$'

# One GET of a loopback address, the answer (status line, headers, body) in $answer. Plain
# HTTP over bash's own socket: nothing to install, and nothing but loopback is contacted.
fetch() {
  if [[ ! $1 =~ $loopback ]]; then
    say "refusing $1: only loopback addresses are fetched here"
    exit 1
  fi
  local host=${BASH_REMATCH[1]} port=${BASH_REMATCH[2]} target=${BASH_REMATCH[3]}
  [ "$host" = localhost ] && host=127.0.0.1
  host=${host#[}
  host=${host%]}
  exec 3<>"/dev/tcp/$host/$port"
  printf 'GET %s HTTP/1.1\r\nHost: %s:%s\r\nConnection: close\r\n\r\n' "$target" "$host" "$port" >&3
  answer=$(tr -d '\r' <&3)
  exec 3<&-
  read_answer
}

# The answer's status and Location, read with builtins only: bash's printf writes line by
# line, so piping the answer into head or a quitting sed can kill the writer, and under
# pipefail that ends this script without a word.
read_answer() {
  local line first=1
  status='' location=''
  while IFS= read -r line; do
    if [ -n "$first" ]; then
      read -r _ status _ <<<"$line"
      first=''
      continue
    fi
    [ -z "$line" ] && break
    if [ -z "$location" ] && [[ $line =~ ^[Ll]ocation:\ *(.*)$ ]]; then
      location=${BASH_REMATCH[1]}
    fi
  done <<<"$answer"
}

fetch "$1"

if [ "$status" = 200 ]; then
  say "the fake shows its account page, which needs a browser: start it with --sign-in-as EMAIL"
  exit 1
fi
if [ "$status" != 302 ] || [ -z "$location" ]; then
  body=${answer#*$'\n\n'}
  body=${body//$'\n'/ }
  say "the fake answered HTTP $status without a redirect: ${body:0:200}"
  exit 1
fi

case "$location" in
http://*)
  # A desktop client: DriveTovra listens on the loopback address itself.
  fetch "$location"
  if [ "$status" != 200 ]; then
    say "DriveTovra did not take the redirect (HTTP $status): is it the sign-in it waits for?"
    exit 1
  fi
  ;;
*)
  # An iOS client: the redirect's scheme goes to the desktop's handler of it, as from a browser.
  clean=(env -u DT_GOOGLE_CLIENT_ID -u DT_GOOGLE_CLIENT_SECRET -u DT_GOOGLE_LOOPBACK_REDIRECT)
  if command -v gio >/dev/null; then
    "${clean[@]}" gio open "$location" || { say "gio found no handler of the redirect's scheme (has DriveTovra run once?)"; exit 1; }
  elif command -v xdg-open >/dev/null; then
    "${clean[@]}" xdg-open "$location" || { say "xdg-open could not hand on the redirect"; exit 1; }
  else
    say "neither gio nor xdg-open is installed: install libglib2.0-bin (scripts/install-deps.sh)"
    exit 1
  fi
  ;;
esac
