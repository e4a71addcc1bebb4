#!/usr/bin/env bash
# Fails when code of the module, of a library below it or of the host's
# interfaces includes a header of the stand-ins' test controls (qelsim): those
# are for tests, the example host and the benchmarks only.
set -euo pipefail
cd "$1"
if grep -rnE '^[[:space:]]*#[[:space:]]*include[[:space:]]*[<"]([^">]*/)?qelsim/' \
        --include='*.h' --include='*.cpp' \
        base componentbase ixautil kovhelpers tslib ImportExport platform/include; then
  echo "module code includes the stand-ins' test controls (above)"
  exit 1
fi
