#!/usr/bin/env bash
# The server's socket failing (EIO) while vexilo-cli procesar reads the index rows of a PostgreSQL
# database, at receives spread over the whole read: the job ends within a moment with status 1 and a
# Spanish message that nothing was changed, writes no drawing, leaves no session of its own open on the
# server, and the next job runs as if nothing had happened. Besides receives spread over the read, those
# around the start of the first COPY: a receive that fails before the COPY's answer arrives leaves that
# answer on its way, to be read as the next statement's.
#   pgreadfault.sh CLI
set -uo pipefail

cli=$(realpath "$1")
here=$(cd "$(dirname "$0")" && pwd)
source "$here/common.sh"
needs strace psql
source "$here/../../scripts/pg-server.sh"
trap 'para_cluster; rm -rf "$work"' EXIT
servidor_pg vexilo_lectura

"$cli" demo "$work/m" --elementos 100000 --bdd "$uri" > /dev/null 2>&1 || { echo "demo failed"; exit 1; }
run() {  # [strace arguments...]
  timeout -s KILL 120 "$@" "$cli" procesar --bdd "$uri" --bin "$work/m/muestra.bin" --modo texto -q > "$work/salida.txt" 2>&1
}
sessions() {
  psql "$uri" -At -q -c "SELECT count(*) FROM pg_stat_activity WHERE backend_type = 'client backend' AND pid <> pg_backend_pid()"
}

# The first job after the database was made reads more of its schema; the second is the one counted.
run && run strace -f -o "$work/traza" -e trace=recvfrom ||
  { echo "the undisturbed job failed: $(cat "$work/salida.txt")"; exit 1; }
cp "$work/m/muestra_s.bin" "$work/s0.bin"
receives=$(grep -c 'recvfrom(' "$work/traza")
# strace counts each thread's calls apart: the job's own are those of the first thread.
main=$(head -1 "$work/traza" | cut -d' ' -f1)
copy=$(awk -v p="$main" '$1 == p && /recvfrom\(/' "$work/traza" | grep -n -m1 PGCOPY | cut -d: -f1)
[ -n "$copy" ] || { echo "no COPY in the undisturbed job's receives"; exit 1; }

passed=0
failed=0
for when in $((receives / 8)) $((receives / 4)) $((receives / 2)) $((3 * receives / 4)) $(seq $((copy - 1)) $((copy + 1))); do
  ok=1
  fail() { echo "FALLO recvfrom $when de $receives: $*"; ok=0; }
  rm -f "$work/m/muestra_s.bin"
  run strace -f -o "$work/traza" -e trace=recvfrom -e inject="recvfrom:error=EIO:when=$when"
  status=$?
  said=$(cat "$work/salida.txt")
  if grep -q INJECTED "$work/traza"; then
    [ "$status" = 1 ] || fail "el estado de salida es $status: $said"
    grep -q 'No se ha cambiado nada' <<< "$said" || fail "el mensaje no dice que no se ha cambiado nada: $said"
    [ -e "$work/m/muestra_s.bin" ] && fail "hay dibujo de salida"
  fi
  for _ in 1 2 3 4 5 6 7 8 9 10; do
    [ "$(sessions)" = 0 ] && break
    sleep 0.5
  done
  [ "$(sessions)" = 0 ] || fail "queda una sesión abierta en el servidor"
  if run; then
    cmp -s "$work/m/muestra_s.bin" "$work/s0.bin" || fail "el dibujo del trabajo siguiente difiere"
  else
    fail "el trabajo siguiente falla: $(cat "$work/salida.txt")"
  fi
  [ "$ok" = 1 ] && passed=$((passed + 1)) || failed=$((failed + 1))
done
echo "$passed passed, $failed failed"
[ "$failed" -eq 0 ]
