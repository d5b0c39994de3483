#!/usr/bin/env bash
# Fails when an object built from a *_sse.cpp file holds an instruction that SSE alone does
# not have (SSE2 and later, or MMX): the SSE family's math forms must run on processors
# with SSE but without SSE2. Arguments: object files, each argument possibly a CMake list
# (separated by ';'); the objects of other files are skipped.
# Every instruction that names an xmm, mm, ymm or zmm register must be one of SSE's own,
# and SSE2's fences and non-temporal stores on general registers are refused as well.
set -euo pipefail

sse_only='^(movaps|movups|movss|movlps|movhps|movlhps|movhlps|movmskps|movntps|'
sse_only+='addps|addss|subps|subss|mulps|mulss|divps|divss|rcpps|rcpss|sqrtps|sqrtss|rsqrtps|rsqrtss|'
sse_only+='maxps|maxss|minps|minss|cmp[a-z]*ps|cmp[a-z]*ss|comiss|ucomiss|andps|andnps|orps|xorps|'
sse_only+='shufps|unpckhps|unpcklps|cvtsi2ss[lq]?|cvtss2si[lq]?|cvttss2si[lq]?|ldmxcsr|stmxcsr)$'
beyond_sse='^(lfence|mfence|clflush|clflushopt|movnti[lq]?)$'

objects=()
for argument in "$@"; do
    IFS=';' read -r -a listed <<<"$argument"
    objects+=("${listed[@]}")
done

checked=0
failed=0
for object in "${objects[@]}"; do
    case "$object" in
        *_sse.cpp.o | *_sse.cpp.obj) ;;
        *) continue ;;
    esac
    checked=$((checked + 1))
    offending=$(objdump -d --no-show-raw-insn "$object" | awk -F'\t' -v sse="$sse_only" -v beyond="$beyond_sse" '
        NF >= 2 {
            split($2, parts, " ")
            mnemonic = parts[1]
            if (mnemonic == "") next
            operands = substr($2, length(mnemonic) + 1)
            if ((operands ~ /%[xyz]?mm[0-9]/ && mnemonic !~ sse) || mnemonic ~ beyond) print "  " $0
        }')
    if [[ -n "$offending" ]]; then
        echo "$object: instructions beyond SSE:"
        echo "$offending" | head -20
        failed=1
    fi
done

if [[ $checked -eq 0 ]]; then
    echo "no *_sse.cpp object among the arguments" >&2
    exit 1
fi
echo "$checked SSE objects checked"
exit $failed
