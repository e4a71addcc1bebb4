#!/usr/bin/env bash
# Fails when libqelImportExport.so exports a symbol of its own that is not on
# the list of the module's exported names (tests/exported_symbols.txt, one
# extended regular expression a line over the demangled names).
set -euo pipefail
lib=$1
allow=$(dirname "$0")/exported_symbols.txt

names=$(nm -D --defined-only -C "$lib" | awk '{ $1=""; $2=""; sub(/^  /, ""); print }' |
        grep -Ev '^(_init|_fini|_edata|_end|__bss_start)$' |
        grep -Ev '^([a-z ]+ )?(std::|__gnu_cxx::)' |
        grep -Ev '^(__cxxabiv1::|(typeinfo|typeinfo name|vtable|VTT|guard variable) for (std|__gnu_cxx|boost|icu_72)::|boost::|icu_72::|operator (new|delete))' || true)

patterns=$(grep -Ev '^(#|$)' "$allow" || true)
bad=0
while IFS= read -r name; do
  [[ -z "$name" ]] && continue
  if [[ -z "$patterns" ]] || ! grep -Eq -- "$patterns" <<<"$name"; then
    echo "exported but not on the list: $name"
    bad=1
  fi
done <<<"$names"
exit $bad
