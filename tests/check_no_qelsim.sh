#!/usr/bin/env bash
# Fails when code of the module, of a library below it or of the host's
# interfaces includes a header of the stand-ins: their test controls (qelsim)
# or their own headers (platform/sim). Those are for the stand-in library, the
# tests, the example host and the benchmarks only. (Such an include does not
# build either: see qelsim/StandIn.h.)
set -euo pipefail
cd "$1"
if grep -rnE '^[[:space:]]*#[[:space:]]*include[[:space:]]*[<"]([^">]*/)?(qelsim|sim)/' \
        --include='*.h' --include='*.cpp' \
        base componentbase ixautil kovhelpers tslib ImportExport platform/include; then
  echo "module code includes a header of the stand-ins (above)"
  exit 1
fi
