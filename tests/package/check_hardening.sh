#!/usr/bin/env bash
# Checks that a program was built hardened, the way checksec reads it from the ELF file:
# position-independent (loaded at a random address), full RELRO (relocations read-only and all
# bound at start), a stack that is not executable, the stack protector, and fortified libc calls.
#
#   check_hardening.sh PROGRAM
#
# Reads only the dynamic symbols, so it works on a stripped program too.
set -euo pipefail

program=$1
[ -f "$program" ] || { echo "FAIL: no program at $program" >&2; exit 1; }

checks=0
failures=0
ok() {
  checks=$((checks + 1))
  echo "ok: $*"
}
fail() {
  failures=$((failures + 1))
  echo "FAIL: $*" >&2
}

header=$(readelf --file-header --wide "$program")
segments=$(readelf --program-headers --wide "$program")
dynamic=$(readelf --dynamic --wide "$program")
symbols=$(readelf --dyn-syms --wide "$program" | awk '$8 != "" { sub(/@.*/, "", $8); print $8 }' | sort -u)

if grep -Eq '^ +Type: +DYN ' <<<"$header"; then
  ok "PIE: ELF type DYN"
else
  fail "not position-independent: $(grep -E '^ +Type:' <<<"$header")"
fi

if grep -Eq '^ +GNU_RELRO ' <<<"$segments"; then
  ok "RELRO: GNU_RELRO segment"
else
  fail "no GNU_RELRO segment"
fi

# Full RELRO also needs every symbol bound at start: BIND_NOW, or NOW among the flags.
if grep -Eq '\(BIND_NOW\)|\(FLAGS\) .*\bBIND_NOW\b|\(FLAGS_1\) .*\bNOW\b' <<<"$dynamic"; then
  ok "BIND_NOW: $(grep -Eo '\((FLAGS|FLAGS_1|BIND_NOW)\) +.*' <<<"$dynamic" | tr -s ' ' | paste -sd ';' -)"
else
  fail "symbols are bound lazily (no BIND_NOW / FLAGS_1 NOW): partial RELRO only"
fi

stack=$(grep -E '^ +GNU_STACK ' <<<"$segments" || true)
if [ -n "$stack" ] && ! grep -Eq ' RWE ' <<<"$stack"; then
  ok "NX: the stack is not executable"
else
  fail "the stack is executable or unmarked: '${stack}'"
fi

if grep -qx '__stack_chk_fail' <<<"$symbols"; then
  ok "stack protector: __stack_chk_fail"
else
  fail "no __stack_chk_fail: built without the stack protector"
fi

fortified=$(grep -E '^__[a-z0-9_]+_chk$' <<<"$symbols" | grep -vx '__stack_chk_fail' | paste -sd ' ' - || true)
if [ -n "$fortified" ]; then
  ok "FORTIFY_SOURCE: $fortified"
else
  fail "no fortified calls (__*_chk): built without _FORTIFY_SOURCE or without optimisation"
fi

echo "$checks passed, $failures failed"
[ "$failures" -eq 0 ]
