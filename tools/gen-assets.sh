#!/usr/bin/env bash
# Draws the placeholder art of the sandbox install with ImageMagick: every picture the page and the
# upgrade layer name under assets/, and the two home-screen icons.
#   tools/gen-assets.sh DEST        (writes DEST/assets/... and DEST/*.png)
# A picture that is newer than this script is kept, so a repeated run costs almost nothing.
# Orbs differ by colour and by the white symbol on them; the garbage orb is a grey riveted block.
set -euo pipefail
export LC_ALL=C.UTF-8 # string lengths below count characters, not bytes
SELF=$(readlink -f "$0")
dest=${1:?usage: gen-assets.sh DEST}
mkdir -p "$dest"
dest=$(cd "$dest" && pwd)

if command -v magick >/dev/null 2>&1; then IM=(magick); else IM=(convert); fi
FONT=/usr/share/fonts/opentype/ipafont-gothic/ipag.ttf
[ -f "$FONT" ] || FONT=$(fc-match -f '%{file}' 'IPAGothic' 2>/dev/null || true)
[ -f "$FONT" ] || { echo "gen-assets: no Japanese font found (install fonts-ipafont-gothic)" >&2; exit 1; }

made=0
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

# fresh FILE: true when FILE exists and is newer than this script.
fresh() { [ -f "$1" ] && [ "$1" -nt "$SELF" ]; }
# im OUT ARGS...: runs ImageMagick with ARGS and writes OUT (parents made), unless OUT is fresh.
# Written with 8 bits a channel, as a game's art is (ImageMagick's gradients default to 16).
im() {
  local out=$1
  shift
  fresh "$out" && return 0
  mkdir -p "$(dirname "$out")"
  "${IM[@]}" "$@" -depth 8 "$out"
  made=$((made + 1))
}

# stars W H COUNT SEED: ImageMagick draw commands for a field of small stars (a small LCG, so the
# sky is the same on every run).
stars() {
  awk -v w="$1" -v h="$2" -v n="$3" -v s="$4" 'BEGIN {
    for (i = 0; i < n; i++) {
      s = (s * 1103515245 + 12345) % 2147483648; x = int(s / 65536) % w
      s = (s * 1103515245 + 12345) % 2147483648; y = int(s / 65536) % h
      s = (s * 1103515245 + 12345) % 2147483648; r = 1 + int(s / 65536) % 3
      printf "circle %d,%d %d,%d ", x, y, x + r, y
    }
  }'
}

# ---- characters: id, colour, dark colour, short name ----
CHARS=(
  "ovina #ffc94a #a8700c オヴィナ"
  "relka #5fd97a #23803f レルカ"
  "tamiru #ffd23f #8f6f00 タミル"
  "bimmo #ff8a30 #9a4606 ビンモ"
  "elsira #a56bff #4f2aa6 エルシラ"
  "dovela #3f8cff #173f96 ドヴェラ"
  "zerith #ff4d6a #9a1630 ゼリス"
  "grosmaw #7a62a8 #2a1f48 グロスモウ"
)

# figure ID COLOUR DARK STATE OUT: a standing figure on a 360 x 720 transparent canvas.
figure() {
  local id=$1 col=$2 dark=$3 state=$4 out=$5
  local mouth eyes extra=()
  case $state in
    smile)
      eyes="arc 118,170 150,200 200,340 arc 210,170 242,200 200,340"
      mouth="arc 150,205 210,245 20,160"
      ;;
    skill)
      eyes="polygon 134,166 140,182 156,186 140,190 134,206 128,190 112,186 128,182 polygon 226,166 232,182 248,186 232,190 226,206 220,190 204,186 220,182"
      mouth="ellipse 180,232 16,12 0,360"
      extra=(-fill none -stroke "$col" -strokewidth 10 -draw "circle 180,300 180,18")
      ;;
    *)
      eyes="ellipse 134,186 9,14 0,360 ellipse 226,186 9,14 0,360"
      mouth="line 164,232 196,232"
      ;;
  esac
  local acc=()
  case $id in
    ovina) acc=(-fill '#ffe58a' -stroke "$dark" -strokewidth 3 -draw "circle 180,420 180,396" -draw "line 180,396 180,380") ;;
    relka) acc=(-fill '#ff8fc2' -stroke '#b0406e' -strokewidth 3 -draw "circle 112,112 112,96" -draw "circle 96,124 96,110" -draw "circle 126,128 126,114") ;;
    tamiru) acc=(-fill "$dark" -stroke '#3a2a00' -strokewidth 3 -draw "ellipse 180,90 118,22 0,360" -draw "roundrectangle 122,20 238,92 20,20") ;;
    bimmo) acc=(-fill '#9fe8ff' -stroke '#3a2a20' -strokewidth 6 -draw "circle 134,186 134,160" -draw "circle 226,186 226,160" -draw "line 160,186 200,186") ;;
    elsira) acc=(-fill "$dark" -stroke '#24104f' -strokewidth 3 -draw "polygon 96,100 264,100 196,-4 170,0" -draw "ellipse 180,102 110,16 0,360") ;;
    dovela | zerith) acc=(-fill '#fff4b8' -stroke '#8a7a30' -strokewidth 2 -draw "circle 246,88 246,64" -fill "$dark" -stroke none -draw "circle 258,80 258,60") ;;
    grosmaw) acc=(-fill '#e8dcc0' -stroke '#3a2f1c' -strokewidth 4 -draw "polygon 96,96 60,10 128,76" -draw "polygon 264,96 300,10 232,76") ;;
  esac
  local width=0.36
  [ "$id" = grosmaw ] && width=0.46
  local hw
  hw=$(awk -v w="$width" 'BEGIN { printf "%d", 360 * w }')
  im "$out" -size 360x720 xc:none \
    "${extra[@]}" \
    -fill "$dark" -stroke none -draw "ellipse 180,190 112,120 0,360" \
    -fill "$col" -stroke "$dark" -strokewidth 5 \
    -draw "polygon 150,300 210,300 $((180 + hw)),690 $((180 - hw)),690" \
    -draw "polygon 150,320 96,520 118,528 160,360" -draw "polygon 210,320 264,520 242,528 200,360" \
    -fill '#ffe3cc' -stroke '#6b4a3a' -strokewidth 4 -draw "circle 180,200 180,104" \
    -fill "$dark" -stroke none -draw "ellipse 180,130 100,52 180,360" \
    -fill '#2a1a2a' -stroke '#2a1a2a' -strokewidth 3 -draw "$eyes" \
    -fill none -stroke '#7a2e2e' -strokewidth 5 -draw "$mouth" \
    -fill '#ff9fb0' -stroke none -draw "ellipse 118,222 14,8 0,360 ellipse 242,222 14,8 0,360" \
    "${acc[@]}"
}

# Per character: three figures (normal, smile, skill), then the pictures cut from them.
for k in "${!CHARS[@]}"; do
  read -r id col dark name <<<"${CHARS[$k]}"
  if [ "$k" = 0 ]; then full=characters/ovina_full.png; else full=characters/enemy${k}_${id}_full.png; fi
  outs=("$dest/assets/$full" "$dest/assets/select/select_${id}.png")
  for state in normal smile skill; do outs+=("$dest/assets/portraits/${id}_${state}.png"); done
  stale=0
  for f in "${outs[@]}"; do fresh "$f" || stale=1; done
  [ "$stale" = 0 ] && continue
  for state in normal smile skill; do
    figure "$id" "$col" "$dark" "$state" "$tmp/$id-$state.png"
  done

  # Full-length dialogue portrait.
  # (no text on it: the right-hand portrait is shown mirrored)
  im "$dest/assets/$full" "$tmp/$id-normal.png"

  # Busts for the battle screen: normal, smile, skill.
  for state in normal smile skill; do
    bg="$col"
    [ "$state" = skill ] && bg='#fff2a0'
    im "$dest/assets/portraits/${id}_${state}.png" -size 256x256 xc:none \
      -fill "$bg" -stroke "$dark" -strokewidth 6 -draw "circle 128,128 128,6" \
      \( "$tmp/$id-$state.png" -crop 360x360+0+20 +repage -resize 240x240 \) \
      -gravity north -geometry +0+14 -composite -gravity northwest -geometry +0+0 \
      \( -size 256x256 xc:none -fill white -draw "circle 128,128 128,3" \) \
      -compose DstIn -composite -compose Over \
      -fill none -stroke "$dark" -strokewidth 6 -draw "circle 128,128 128,6"
  done

  # Character select card.
  im "$dest/assets/select/select_${id}.png" -size 300x400 "gradient:${col}-${dark}" \
    -fill 'rgba(255,255,255,0.16)' -stroke none -draw "circle 150,170 150,40" \
    \( "$tmp/$id-smile.png" -resize x380 \) -gravity north -geometry +0+16 -composite \
    -fill 'rgba(12,14,40,0.8)' -stroke white -strokewidth 2 -draw "roundrectangle 20,336 280,388 18,18" \
    -font "$FONT" -pointsize 30 -fill white -stroke none -gravity south -annotate +0+20 "$name" \
    -fill none -stroke white -strokewidth 4 -draw "roundrectangle 3,3 296,396 22,22"
done

# ---- orbs: colour and a white symbol each; index order of the page's ICONS ----
ORBS=(
  "zerith #ff4d6a #9a1630 triangle"
  "elsira #a56bff #4f2aa6 diamond"
  "dovela #3f8cff #173f96 ring"
  "bimmo #ff8a30 #9a4606 square"
  "relka #5fd97a #23803f star"
  "tamiru #ffd23f #8f6f00 cross"
)
for row in "${ORBS[@]}"; do
  read -r id col dark sym <<<"$row"
  mark=(-fill white -stroke "$dark" -strokewidth 2)
  case $sym in
    triangle) mark+=(-draw "polygon 40,18 62,58 18,58") ;;
    diamond) mark+=(-draw "polygon 40,14 64,40 40,66 16,40") ;;
    ring) mark=(-fill none -stroke white -strokewidth 8 -draw "circle 40,40 40,22") ;;
    square) mark+=(-draw "rectangle 22,22 58,58") ;;
    star) mark+=(-draw "polygon 40,14 47,31 66,32 51,44 56,63 40,52 24,63 29,44 14,32 33,31") ;;
    cross) mark+=(-draw "polygon 33,16 47,16 47,33 64,33 64,47 47,47 47,64 33,64 33,47 16,47 16,33 33,33") ;;
  esac
  im "$dest/assets/icons/$id.png" -size 80x80 xc:none \
    -fill "$dark" -stroke none -draw "circle 40,42 40,4" \
    -fill "$col" -stroke "$dark" -strokewidth 3 -draw "circle 40,40 40,4" \
    -fill 'rgba(255,255,255,0.35)' -stroke none -draw "ellipse 30,22 14,8 0,360" \
    "${mark[@]}"
done
# The garbage orb: a grey riveted block with a dark cross, not round like the others.
im "$dest/assets/icons/ojama.png" -size 80x80 xc:none \
  -fill '#5b5f6b' -stroke '#2b2e36' -strokewidth 3 -draw "roundrectangle 5,5 75,75 12,12" \
  -fill '#8a8f9c' -stroke none -draw "roundrectangle 12,12 68,68 8,8" \
  -stroke '#2b2e36' -strokewidth 8 -draw "line 24,24 56,56 line 56,24 24,56" \
  -fill '#c9ccd4' -stroke '#2b2e36' -strokewidth 1 \
  -draw "circle 14,14 14,10 circle 66,14 66,10 circle 14,66 14,62 circle 66,66 66,62"

# ---- board frames: frame1 the heroine's, frame k+1 opponent k's ----
for i in "${!CHARS[@]}"; do
  read -r id col dark name <<<"${CHARS[$i]}"
  grid=""
  for c in 1 2 3 4 5; do grid+="line $((c * 40)),8 $((c * 40)),472 "; done
  for r in $(seq 1 11); do grid+="line 8,$((r * 40)) 232,$((r * 40)) "; done
  im "$dest/assets/frames/frame$((i + 1)).png" -size 240x480 xc:none \
    -fill 'rgba(8,10,30,0.66)' -stroke none -draw "roundrectangle 0,0 239,479 16,16" \
    -fill none -stroke 'rgba(255,255,255,0.08)' -strokewidth 1 -draw "$grid" \
    -stroke "$dark" -strokewidth 8 -draw "roundrectangle 4,4 235,475 14,14" \
    -stroke "$col" -strokewidth 4 -draw "roundrectangle 4,4 235,475 14,14" \
    -fill "$col" -stroke "$dark" -strokewidth 2 \
    -draw "circle 10,10 10,3 circle 229,10 229,3 circle 10,469 10,462 circle 229,469 229,462"
done

# ---- backgrounds ----
im "$dest/assets/bg/bg_star_fantasy.png" -size 1600x1000 'gradient:#141a4a-#3a1f5c' \
  -fill 'rgba(255,255,255,0.85)' -stroke none -draw "$(stars 1600 1000 260 7)" \
  -fill 'rgba(160,140,255,0.18)' -draw "ellipse 1250,220 300,120 0,360 ellipse 300,780 420,140 0,360"

im "$dest/assets/ui/title_bg.png" -size 1600x1000 'gradient:#ffb3d9-#4b2f8f' \
  -fill 'rgba(255,255,255,0.9)' -stroke none -draw "$(stars 1600 600 160 11)" \
  -fill '#6f5aa8' -draw "ellipse 800,640 380,90 0,180" \
  -fill '#8dd28a' -draw "ellipse 800,640 380,40 180,360" \
  -fill '#ffe9a8' -stroke '#b08a2a' -strokewidth 4 -draw "roundrectangle 770,470 830,600 10,10" \
  -fill '#ffd76a' -draw "ellipse 800,470 60,50 180,360" -draw "circle 800,515 800,500"

# Place names, written at the top centre (the part a covering background never crops).
PLACES=("空の町" "レルカの丘" "風の市場" "峠の洞窟" "森の塔" "夜の湖" "月の社" "深淵の玉座")
SKIES=("#ffcf8a-#6a8fd8" "#a8e6ff-#3f9a5a" "#ffe6a0-#d07a3a" "#6a5a4a-#1e1a24" "#9fd8a8-#1f4a3a" "#2a3a8a-#0a0f2a" "#3a2f7a-#0f0a24" "#3a1030-#08040f")
for k in 1 2 3 4 5 6 7; do
  sky=${SKIES[$k]}
  im "$dest/assets/dialogue_bg/bg$k.png" -size 1280x720 "gradient:$sky" \
    -fill 'rgba(255,255,255,0.7)' -stroke none -draw "$(stars 1280 360 $((k * 18)) $((k * 31)))" \
    -fill 'rgba(0,0,0,0.28)' -draw "ellipse 300,720 520,170 180,360 ellipse 1000,720 460,220 180,360" \
    -fill 'rgba(10,12,40,0.35)' -draw "roundrectangle $((622 - 17 * ${#PLACES[$k]})),92 $((658 + 17 * ${#PLACES[$k]})),144 18,18" \
    -font "$FONT" -pointsize 30 -fill white -gravity north -annotate +0+102 "${PLACES[$k]}"
done

# ---- title logo and menu decorations ----
im "$dest/assets/ui/title_logo.png" -size 900x260 xc:none \
  -font "$FONT" -pointsize 150 -gravity center \
  -fill '#6a4aa8' -stroke '#6a4aa8' -strokewidth 18 -annotate +0+8 "ミロヴァンタ" \
  -fill '#fff8ff' -stroke '#fff0a9' -strokewidth 3 -annotate +0+0 "ミロヴァンタ"
im "$dest/assets/ui/menu_deco_left.png" -size 260x620 xc:none \
  -fill none -stroke '#ffe7a0' -strokewidth 6 -draw "bezier 60,610 200,460 40,320 160,170 60,20" \
  -fill '#ffd76a' -stroke '#a8700c' -strokewidth 3 \
  -draw "polygon 160,150 168,170 190,172 172,184 178,206 160,194 142,206 148,184 130,172 152,170" \
  -fill '#ff9fcf' -draw "circle 66,330 66,312 circle 150,470 150,456 circle 80,560 80,548"
im "$dest/assets/ui/menu_deco_right.png" "$dest/assets/ui/menu_deco_left.png" -flop

# ---- result emblems ----
im "$dest/assets/result/result_win.png" -size 600x240 xc:none \
  -fill '#ffd76a' -stroke '#a8700c' -strokewidth 6 -draw "roundrectangle 20,30 580,210 60,60" \
  -font "$FONT" -pointsize 120 -gravity center -fill "#fffbe6" -stroke "#a8700c" -strokewidth 2 -annotate +0+4 "WIN!"
im "$dest/assets/result/result_lose.png" -size 600x240 xc:none \
  -fill '#7d8ab0' -stroke '#2f3550' -strokewidth 6 -draw "roundrectangle 20,30 580,210 60,60" \
  -font "$FONT" -pointsize 110 -gravity center -fill "#eef2ff" -stroke "#2f3550" -strokewidth 2 -annotate +0+4 "LOSE"
im "$dest/assets/result/result_new_record.png" -size 600x240 xc:none \
  -fill '#ff8fcf' -stroke '#8a2a6a' -strokewidth 6 -draw "roundrectangle 20,30 580,210 60,60" \
  -font "$FONT" -pointsize 84 -gravity center -fill "#fffbe6" -stroke "#8a2a6a" -strokewidth 2 -annotate +0+4 "NEW RECORD!"

# ---- effects (drawn over boards; transparent around) ----
burst=""
for a in $(seq 0 30 330); do
  burst+=$(awk -v a="$a" 'BEGIN { r = a * 3.14159 / 180; printf "polygon 128,128 %d,%d %d,%d ", 128 + 120 * cos(r - 0.12), 128 + 120 * sin(r - 0.12), 128 + 120 * cos(r + 0.12), 128 + 120 * sin(r + 0.12) }')
done
im "$dest/assets/vfx/vfx_clear_burst.png" -size 256x256 xc:none \
  -fill 'rgba(255,250,200,0.85)' -stroke none -draw "$burst" -fill 'rgba(255,255,255,0.95)' -draw "circle 128,128 128,92"
im "$dest/assets/vfx/vfx_chain_ring.png" -size 256x256 xc:none \
  -fill none -stroke 'rgba(140,200,255,0.9)' -strokewidth 14 -draw "circle 128,128 128,20" \
  -stroke 'rgba(255,255,255,0.9)' -strokewidth 4 -draw "circle 128,128 128,34"
im "$dest/assets/vfx/vfx_chain_star.png" -size 256x256 xc:none \
  -fill '#ffe36a' -stroke '#c07a00' -strokewidth 6 \
  -draw "polygon 128,12 156,92 240,94 172,144 198,226 128,178 58,226 84,144 16,94 100,92"
im "$dest/assets/vfx/vfx_attack_flash.png" -size 256x256 radial-gradient:'rgba(255,255,255,0.95)-rgba(255,80,80,0)'
im "$dest/assets/vfx/vfx_garbage_hit.png" -size 256x256 xc:none \
  -fill '#8a8f9c' -stroke '#2b2e36' -strokewidth 3 \
  -draw "polygon 40,60 90,40 80,100 polygon 170,30 220,80 160,90 polygon 60,180 110,160 100,220 polygon 180,170 230,200 170,230" \
  -fill none -stroke 'rgba(255,255,255,0.7)' -strokewidth 6 -draw "circle 128,128 128,70"
im "$dest/assets/vfx/vfx_win_sparkle.png" -size 256x256 xc:none \
  -fill '#fff6b0' -stroke none \
  -draw "polygon 128,10 138,118 246,128 138,138 128,246 118,138 10,128 118,118" \
  -fill '#ffffff' -draw "polygon 60,40 64,56 80,60 64,64 60,80 56,64 40,60 56,56 polygon 200,180 204,196 220,200 204,204 200,220 196,204 180,200 196,196"

# ---- home-screen icons ----
for size in 180:apple-touch-icon.png 192:icon-192.png; do
  n=${size%%:*}
  im "$dest/${size#*:}" -size "${n}x${n}" 'gradient:#ffd779-#ff9b64' \
    -font "$FONT" -pointsize $((n * 62 / 100)) -gravity center -fill '#4f2d12' -annotate +0+4 "ミ"
done

node "$(dirname "$SELF")/gen-sounds.mjs" "$dest" # placeholder music, tools/gen-sounds.mjs
echo "gen-assets: $made picture(s) drawn into $dest"
