#!/usr/bin/env bash
# Runs the README's "Try it" command block, top to bottom in one bash, with
# the programs of a build tree, and fails when one of its commands fails,
# leaves its output file empty, or writes a file into the folder it runs in
# (the block names a scratch folder for its files). scripts/demo stands for
# "build, then run kvt2demo": the tree is built already, so its line runs
# kvt2demo directly.
#
# Its example addresses are replaced by held test addresses.
#
#   readme_quickstart.sh SOURCE_DIR BUILD_DIR
set -uo pipefail
src=${1:?source directory}
bin=${2:?build directory}
limit=${README_TEST_SECONDS:-150}

block=$(awk '
  /^## Try it/ { heading = 1; next }
  heading && /^## / { exit }
  heading && /^```sh/ { inside = 1; next }
  inside && /^```/ { exit }
  inside { print }
' "$src/README.md")
if [ -z "$block" ]; then
  echo "readme_quickstart: no \`\`\`sh block under '## Try it' in $src/README.md" >&2
  exit 1
fi
# The README's addresses are examples for a person; the run puts a held test
# address in the place of each (tests/support/kvt2testsupport.py hold), so it
# never meets another test or a simulator someone left running.
readme_addrs=$(printf '%s\n' "$block" | grep -oE '127\.[0-9]+\.[0-9]+\.[0-9]+' | grep -vx '127\.0\.0\.1' | awk '!seen[$0]++')
count=$(printf '%s\n' "$readme_addrs" | grep -c . || true)
if [ "$count" -gt 0 ]; then
  coproc HOLD { python3 "$src/tests/support/kvt2testsupport.py" hold "$count"; }
  for a in $readme_addrs; do
    if ! read -r held <&"${HOLD[0]}"; then
      echo "readme_quickstart: no test address to stand for $a" >&2
      exit 1
    fi
    block=$(printf '%s\n' "$block" | sed -e "s/\\b${a//./\\.}\\b/$held/g")
  done
fi
for p in kvt2 kvt2sim kvt2demo; do
  if [ ! -x "$bin/$p" ]; then
    echo "readme_quickstart: $bin/$p is missing" >&2
    exit 1
  fi
done

work=$(mktemp -d)
cleanup() { rm -rf "$work"; }
trap cleanup EXIT

# The script that runs the block: each line as the README writes it, with
# build/ and scripts/demo pointing into the build tree. A background line
# with --addr A is followed by a bounded wait until A:10050 accepts, so a
# slow start cannot fail the next line; every background job is killed when
# the script ends, however it ends.
{
  echo 'set -o pipefail'
  printf 'export VELKKVT2_LIBRARY=%q\n' "$bin/libVelkKVT2API.so"
  # the block's scratch folder (mktemp) goes where this test cleans up
  printf 'export TMPDIR=%q\n' "$work"
  echo 'failed=0'
  echo 'stop_jobs() { local j; for j in $(jobs -p); do kill "$j" 2>/dev/null; done; wait 2>/dev/null; }'
  echo 'trap stop_jobs EXIT'
  echo 'trap "exit 143" TERM INT'
  echo 'await_port() { local i; for i in $(seq 200); do (exec 3<>"/dev/tcp/$1/10050") 2>/dev/null && return 0; sleep 0.1; done; echo "nothing listens on $1:10050" >&2; return 1; }'
  n=0
  while IFS= read -r line; do
    n=$((n + 1))
    command=$(printf '%s' "$line" |
              sed -E -e "s#(^|[[:space:]])build/#\\1$bin/#g" -e "s#^scripts/demo([[:space:]]|\$)#$bin/kvt2demo\\1#" \
                  -e "s#(^|[[:space:]])python/#\\1$src/python/#g")
    [ -z "${command// /}" ] && continue
    printf 'echo %q >&2\n' "+ $line"
    if printf '%s' "$line" | sed -e 's/#.*//' | grep -q '&[[:space:]]*\(sleep [0-9.]*\)\?[[:space:]]*$'; then
      printf '%s\n' "$command"
      addr=$(printf '%s' "$line" | sed -n 's/.*--addr[[:space:]]\+\([0-9.]\+\).*/\1/p')
      [ -n "$addr" ] && printf 'await_port %q || { echo "README line %d: the background program did not start" >&2; exit 1; }\n' "$addr" "$n"
    else
      printf '%s\n' "$command"
      printf 'rc=$?; if [ $rc -ne 0 ]; then echo "README line %d exited with $rc:" %q >&2; failed=1; fi\n' "$n" "$line"
    fi
  done <<<"$block"
  # Files the block writes must hold something: checked in the block's own
  # shell, where the scratch folder's variable is set.
  svgs=0
  for f in $(printf '%s\n' "$block" | sed -e 's/#.*//' |
             grep -oE '(--output|--save|>)[[:space:]]+[^[:space:]&;|]+' | awk '{print $NF}'); do
    printf '[ -s %s ] || { echo "readme_quickstart: %s was not written" >&2; failed=1; }\n' "$f" "$f"
    case $f in
      *.svg*)
        svgs=$((svgs + 1))
        printf 'grep -q "</svg>" %s || { echo "readme_quickstart: %s is no complete SVG" >&2; failed=1; }\n' "$f" "$f"
        ;;
    esac
  done
  [ $svgs -gt 0 ] || echo 'echo "readme_quickstart: the block draws no SVG" >&2; failed=1'
  # Nothing but this script and the scratch folder lands in the folder the
  # block runs in (a clone's root, for a reader).
  echo 'for f in * .[!.]*; do [ -e "$f" ] || continue; case $f in quickstart.sh|kvt2-try.*) ;; *) echo "readme_quickstart: the block wrote $f into the folder it runs in" >&2; failed=1 ;; esac; done'
  echo 'exit $failed'
} >"$work/quickstart.sh"

(cd "$work" && timeout --kill-after=10 "$limit" bash "$work/quickstart.sh")
rc=$?
if [ $rc -eq 124 ] || [ $rc -eq 137 ]; then
  echo "readme_quickstart: the README commands did not finish within $limit s" >&2
  exit 1
fi
status=0
[ $rc -ne 0 ] && status=1
[ $status -eq 0 ] && echo "readme_quickstart: $n README lines ran"
exit $status
