#!/usr/bin/env bash
# Include-direction check: an include of engine/<a>/ from engine/<b>/ must point at the same
# layer or one below. Layers of one rank (gpu, audio, ...) do not include each other.
# game/ may include the engine; the engine never includes game/. tools/, tests/, bench/ and fuzz/
# may include anything. Prints each offending file:line.
# Usage: check_layers.sh [source root] (default: the repository holding this script)
set -euo pipefail
root=${1:-"$(dirname "$0")/.."}
cd "$root"

declare -A rank=(
  [platform]=0 [core]=1 [lib]=2 [io]=3 [runner]=4
  [gpu]=5 [audio]=5 [anim]=5 [world]=5 [net]=5
  [draw]=6 [sprites]=7
  [app]=8 [game]=9
)

bad=0
while IFS= read -r -d '' file; do
  from=${file#engine/}; from=${from%%/*}
  if [[ -z ${rank[$from]+x} ]]; then
    echo "$file: engine/$from/ is no known layer (add it to tools/check_layers.sh)"
    bad=1
    continue
  fi
  while IFS=: read -r line target; do
    [[ -z $line ]] && continue
    if [[ -z ${rank[$target]+x} ]]; then
      echo "$file:$line: includes engine/$target/, no known layer"
      bad=1
    elif [[ $target != "$from" ]] && (( rank[$target] >= rank[$from] )); then
      echo "$file:$line: engine/$from/ includes engine/$target/, which is not below it"
      bad=1
    fi
  done < <(grep -nE '^[[:space:]]*#[[:space:]]*include[[:space:]]*[<"]engine/' "$file" |
           sed -E 's#^([0-9]+):.*engine/([A-Za-z0-9_]+)/.*#\1:\2#')
done < <(find engine -type f \( -name '*.h' -o -name '*.hpp' -o -name '*.cpp' -o -name '*.cc' -o -name '*.inc' \) -print0)

# The game stands on the engine: nothing in engine/ reaches up into game/.
while IFS= read -r hit; do
  [[ -z $hit ]] && continue
  echo "${hit%:}: engine/ includes game/, which stands above every layer"
  bad=1
done < <(grep -rnE --include='*.h' --include='*.hpp' --include='*.cpp' --include='*.cc' --include='*.inc' \
           '^[[:space:]]*#[[:space:]]*include[[:space:]]*[<"]game/' engine | sed -E 's#^([^:]+:[0-9]+):.*#\1:#' || true)

if (( bad )); then
  echo "layer order: platform < core < lib < io < runner < gpu, audio, anim, world, net < draw < sprites < app < game"
  exit 1
fi
echo "includes follow the layer order"
