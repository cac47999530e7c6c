#!/usr/bin/env bash
# fuzz/make-seeds.sh: regenerates the seed corpora under fuzz/corpus/ from plompack, ImageMagick's
# convert, openssl and python3. The results are committed; run this only to change them. It adds
# hostile archives to the zip targets' own seeds and leaves those alone.
# Needs the default build's plompack (scripts/build.sh default plompack).
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
plompack=${PLOMPACK:-$root/build/default/apps/plompack/plompack}
[ -x "$plompack" ] || { echo "make-seeds: build plompack first (scripts/build.sh default plompack)" >&2; exit 1; }
corpus=$root/fuzz/corpus
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# The keys the fuzz targets configure (NativeDecodeFuzz.cpp, CryptoEnvelopeFuzz.cpp).
native_key=0102030405060708090a0b0c0d0e0f10
crypto_key=09080706050403020100010203040506

# A target's folder, emptied but for regress-* files: inputs the fuzzers found, kept for good.
fresh() {
    mkdir -p "$corpus/$1"
    find "$corpus/$1" -type f ! -name 'regress-*' -delete
    echo "$corpus/$1"
}
# Without time stamps or comments, so a rerun gives the same bytes.
im() { convert "$@"; }
strip=(-strip -define png:exclude-chunks=date,time)

# --- images -------------------------------------------------------------------------------------
out=$(fresh png_image_fuzz)
im -size 8x8 gradient:red-blue "${strip[@]}" PNG24:"$out/rgb.png"
im -size 8x8 gradient:red-blue -alpha set -channel A -evaluate set 50% +channel "${strip[@]}" PNG32:"$out/rgba.png"
im -size 8x8 gradient:white-black -colorspace Gray -depth 8 -define png:color-type=0 "${strip[@]}" "$out/gray.png"
im -size 8x8 gradient:white-black -colorspace Gray -alpha set -channel A -fx 'i/w' +channel \
    "${strip[@]}" PNG32:"$work/ga.png" && im "$work/ga.png" -define png:color-type=4 "${strip[@]}" "$out/gray-alpha.png"
im -size 8x8 xc:red -fill blue -draw 'point 1,1' -colors 4 "${strip[@]}" PNG8:"$out/palette.png"
im -size 8x8 xc:none -fill red -draw 'rectangle 2,2 5,5' "${strip[@]}" PNG8:"$out/palette-transparent.png"
im -size 8x8 gradient:red-blue -depth 16 "${strip[@]}" PNG48:"$out/rgb16.png"
im -size 16x16 gradient:red-blue -interlace PNG "${strip[@]}" PNG24:"$out/interlaced.png"
im -size 8x8 gradient:red-blue -alpha set -channel A -fx 'j/h' +channel -depth 16 "${strip[@]}" PNG64:"$out/rgba16.png"
im -size 1x1 xc:black -monochrome "${strip[@]}" "$out/one-bit.png"

out=$(fresh jpeg_image_fuzz)
im -size 16x16 gradient:red-blue -strip -quality 90 "$out/baseline.jpg"
im -size 16x16 gradient:white-black -colorspace Gray -strip "$out/gray.jpg"
im -size 24x16 gradient:red-blue -strip -interlace JPEG "$out/progressive.jpg"
im -size 16x16 gradient:red-blue -strip -sampling-factor 2x2 "$out/subsampled-420.jpg"
im -size 16x16 gradient:red-blue -strip -sampling-factor 1x1 -quality 100 "$out/full-444.jpg"
im -size 32x16 gradient:red-blue -strip -define jpeg:restart-interval=1 "$out/restart-markers.jpg"
im -size 8x8 gradient:red-blue -strip -colorspace CMYK "$out/cmyk.jpg"
im -seed 1 -size 17x9 plasma:fractal -strip -quality 40 "$out/odd-size.jpg"

out=$(fresh gif_image_fuzz)
im -size 8x8 xc:red -fill blue -draw 'rectangle 0,0 3,3' -strip "$out/single.gif"
im -size 8x8 xc:none -fill green -draw 'rectangle 2,2 5,5' -strip "$out/transparent.gif"
im -size 8x12 gradient:red-blue -colors 16 -interlace GIF -strip "$out/interlaced.gif"
im -size 8x8 -delay 10 xc:red xc:blue -strip "$out/animated.gif"
im -size 8x8 -delay 10 xc:white \( -size 4x4 xc:red -repage +3+2 \) -strip "$out/animated-offset.gif"
im -size 4x4 xc:gray -strip GIF87:"$out/gif87a.gif"

# --- audio --------------------------------------------------------------------------------------
out=$(fresh bundle_wav_fuzz)

# --- tables and bundles, from plompack on tiny trees ----------------------------------------------
tree=$work/tree
mkdir -p "$tree/lua/game" "$tree/res/ui/hd/en" "$tree/res/ui/sd/zh_CN" "$tree/res/data" "$tree/bundles/board" \
    "$tree/bundles/ui"
cat > "$tree/file_layout.json" <<'EOF'
{
    "resolutionSupport": ["hd", "sd"],
    "languageSupport": ["zh_CN", "en"],
    "layout": [
        {"path": "res/ui", "category": "ui"},
        {"path": "res/data", "category": "data"},
        {"path": "lua", "category": ""}
    ],
    "ignore": ["\\.meta$", "(^|/)\\.", "~$"]
}
EOF
printf '{"channel": "desktop", "development": true, "server": "http://127.0.0.1:8080"}\n' > "$tree/config.json"
printf 'local M = {}\nfunction M.tick(n) return n + 1 end\nreturn M\n' > "$tree/lua/game/board.lua"
printf 'print("main")\n' > "$tree/lua/main.lua"
printf 'hello\n' > "$tree/res/ui/hd/en/strings.txt"
printf 'ni hao\n' > "$tree/res/ui/sd/zh_CN/strings.txt"
printf '{"levels": [1, 2, 3]}\n' > "$tree/res/data/levels.json"
cat > "$tree/bundles/board/bundle.json" <<'EOF'
{"format": 1, "name": "board",
 "assets": [{"name": "piece", "type": "Prefab", "file": "piece.json"},
            {"name": "notes", "type": "TextAsset", "file": "notes.txt"}]}
EOF
printf 'board notes\n' > "$tree/bundles/board/notes.txt"
printf '{"format": 1, "root": {"name": "Piece"}}\n' > "$tree/bundles/board/piece.json"
cat > "$tree/bundles/ui/bundle.json" <<'EOF'
{"format": 1, "name": "ui/main", "dependencies": ["board"],
 "assets": [{"name": "readme", "type": "TextAsset", "file": "readme.txt"}]}
EOF
printf 'ui\n' > "$tree/bundles/ui/readme.txt"
"$plompack" build "$tree" --out "$work/package" >/dev/null
PLOM_AES_KEY=$native_key "$plompack" build "$tree" --out "$work/encrypted" --encrypt >/dev/null
"$plompack" dlc "$tree/res" --section extra --out "$work/dlc" >/dev/null
package=$work/package/assets

out=$(fresh vfs_table_fuzz)
cp "$package"/file.*.json "$out/file-table.json"
cp "$package/fingerprint.json" "$out/fingerprint.json"
cp "$work/dlc/extra.json" "$out/dlc-table.json"
cp "$tree/file_layout.json" "$out/layout-rules.json"

out=$(fresh asset_table_fuzz)
cp "$package"/assetBundles/asset.*.json "$out/asset-table.json"

out=$(fresh bundle_document_fuzz)
cp "$tree/bundles/board/bundle.json" "$out/manifest-board.json"
cp "$tree/bundles/ui/bundle.json" "$out/manifest-dependent.json"

out=$(fresh native_decode_fuzz)
cp "$package"/x64/game/board.*.lua "$out/encoded-plain.lua"
cp "$work/encrypted/assets"/x64/game/board.*.lua "$out/encoded-encrypted.lua"
cp "$tree/lua/main.lua" "$out/not-encoded.lua"

out=$(fresh crypto_envelope_fuzz)
# The envelope: AES-128-CBC ciphertext of the bytes, then the IV, which is the MD5 of the bytes.
envelope() {
    local plain=$1 iv
    iv=$(printf '%s' "$plain" | openssl dgst -md5 -r | cut -c1-32)
    { printf '%s' "$plain" | openssl enc -aes-128-cbc -K "$crypto_key" -iv "$iv"; printf '%s' "$iv" | xxd -r -p; }
}
envelope 'score=120;level=3' > "$out/envelope.bin"
envelope '' > "$out/envelope-empty.bin"
printf '%s' "$crypto_key" > "$out/key-hex.txt"
printf '00ff10Ab' > "$out/hex.txt"

# --- scripts ------------------------------------------------------------------------------------
out=$(fresh lua_binding_fuzz)

# --- byte-level seeds and the hostile inputs the tests use -----------------------------------------
python3 - "$corpus" <<'PY'
import struct, sys, zlib, os
corpus = sys.argv[1]

def write(target, name, data):
    with open(os.path.join(corpus, target, name), "wb") as f:
        f.write(data if isinstance(data, bytes) else data.encode())

def read(target, name):
    with open(os.path.join(corpus, target, name), "rb") as f:
        return f.read()

# Images: cut, corrupt and oversized forms of the good ones.
def png_chunk(kind, body):
    return struct.pack(">I", len(body)) + kind + body + struct.pack(">I", zlib.crc32(kind + body))

def png_header(width, height):
    ihdr = struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0)
    return b"\x89PNG\r\n\x1a\n" + png_chunk(b"IHDR", ihdr)

png = read("png_image_fuzz", "rgb.png")
write("png_image_fuzz", "hostile-signature-only.png", png[:8])
write("png_image_fuzz", "hostile-truncated.png", png[:-20])
corrupt = bytearray(png); corrupt[len(corrupt) // 2] ^= 0xFF
write("png_image_fuzz", "hostile-corrupt.png", bytes(corrupt))
write("png_image_fuzz", "hostile-oversized.png", png_header(100000, 100000))
write("png_image_fuzz", "hostile-too-many-pixels.png", png_header(16000, 16000))
# A 2x2 image whose IDAT inflates to more rows than it declares.
rows = b"".join(b"\x00" + b"\x10\x20\x30\x40" * 2 for _ in range(4))
write("png_image_fuzz", "hostile-extra-data.png",
      png_header(2, 2) + png_chunk(b"IDAT", zlib.compress(rows)) + png_chunk(b"IEND", b""))

jpeg = read("jpeg_image_fuzz", "baseline.jpg")
write("jpeg_image_fuzz", "hostile-truncated.jpg", jpeg[: len(jpeg) // 2])
write("jpeg_image_fuzz", "hostile-header-only.jpg", jpeg[:4])
# The start-of-frame of the baseline image claims 20000 x 1.
big = bytearray(jpeg)
sof = big.find(b"\xff\xc0")
big[sof + 5:sof + 9] = struct.pack(">HH", 1, 20000)
write("jpeg_image_fuzz", "hostile-oversized.jpg", bytes(big))

gif = read("gif_image_fuzz", "single.gif")
write("gif_image_fuzz", "hostile-truncated.gif", gif[:-6])
write("gif_image_fuzz", "hostile-header-only.gif", gif[:6])
huge = bytearray(gif); huge[6:10] = b"\xff\xff\xff\xff"
write("gif_image_fuzz", "hostile-oversized-screen.gif", bytes(huge))

# WAV: every sample format the clip reads, and the refusals of its tests.
def wav(fmt, channels, rate, bits, data, extra=b""):
    block = channels * bits // 8
    body = struct.pack("<HHIIHH", fmt, channels, rate, rate * block, block, bits)
    chunks = b"fmt " + struct.pack("<I", len(body)) + body + extra
    if data is not None:
        chunks += b"data" + struct.pack("<I", len(data)) + data + (b"\x00" if len(data) % 2 else b"")
    return b"RIFF" + struct.pack("<I", 4 + len(chunks)) + b"WAVE" + chunks

write("bundle_wav_fuzz", "pcm8.wav", wav(1, 1, 8000, 8, b"\x80\xc0\x40\x00"))
write("bundle_wav_fuzz", "pcm16-stereo.wav", wav(1, 2, 22050, 16, struct.pack("<4h", 0, 16384, -16384, -32768)))
write("bundle_wav_fuzz", "pcm24.wav", wav(1, 1, 44100, 24, b"\x00\x00\x40\x00\x00\xc0\x00\x00\x80"))
write("bundle_wav_fuzz", "pcm32.wav", wav(1, 1, 44100, 32, struct.pack("<3i", 0, 1 << 30, -(1 << 31))))
write("bundle_wav_fuzz", "float32-three-channels.wav", wav(3, 3, 8000, 32, struct.pack("<3f", 0.0, 0.25, -0.75)))
write("bundle_wav_fuzz", "list-chunk-first.wav",
      wav(1, 1, 8000, 16, struct.pack("<2h", 1, -1), b"LIST" + struct.pack("<I", 5) + b"INFOx\x00"))
write("bundle_wav_fuzz", "hostile-truncated.wav", wav(1, 1, 8000, 16, struct.pack("<4h", 1, 2, 3, 4))[:-5])
write("bundle_wav_fuzz", "hostile-no-data.wav", wav(1, 1, 8000, 16, None))
write("bundle_wav_fuzz", "hostile-bits12.wav", wav(1, 1, 8000, 12, b"ab"))
write("bundle_wav_fuzz", "hostile-float64.wav", wav(3, 1, 8000, 64, b"\x00" * 8))
write("bundle_wav_fuzz", "hostile-no-channels.wav", wav(1, 0, 8000, 16, b""))
write("bundle_wav_fuzz", "hostile-empty.wav", b"")

# Encoded files: the header refusals, and plain zlib streams for cvInflate.
def encoded(version, flags, size, payload):
    return b"PLEF" + bytes([version, flags]) + b"\x00\x00" + struct.pack("<I", size) + payload

plain = b"return 42\n"
write("native_decode_fuzz", "zlib-stream.bin", zlib.compress(b"inflate me " * 20))
write("native_decode_fuzz", "hostile-magic-only.bin", b"PLEF\x01\x00")
write("native_decode_fuzz", "hostile-version.bin", encoded(2, 0, len(plain), zlib.compress(plain)))
write("native_decode_fuzz", "hostile-flags.bin", encoded(1, 6, len(plain), zlib.compress(plain)))
write("native_decode_fuzz", "hostile-size-too-big.bin", encoded(1, 0, 0x80000000, zlib.compress(plain)))
write("native_decode_fuzz", "hostile-size-lies.bin", encoded(1, 0, len(plain) - 1, zlib.compress(plain)))
write("native_decode_fuzz", "hostile-trailing-bytes.bin", encoded(1, 0, len(plain), zlib.compress(plain) + b"xx"))
write("native_decode_fuzz", "hostile-short-cipher.bin", encoded(1, 1, 16, b"\x00" * 24))
write("native_decode_fuzz", "hostile-truncated-zlib.bin", zlib.compress(b"abc" * 100)[:-4])

# Zip archives the extraction and package targets must refuse, beside their own seeds.
import io, zipfile

def archive(entries, compression=zipfile.ZIP_DEFLATED):
    buffer = io.BytesIO()
    with zipfile.ZipFile(buffer, "w", compression) as z:
        for name, data in entries:
            info = zipfile.ZipInfo(name, date_time=(2020, 1, 1, 0, 0, 0))
            info.compress_type = compression
            z.writestr(info, data)
    return buffer.getvalue()

good = archive([("assets/config.json", b'{"channel": "desktop"}'), ("assets/lua/main.lua", b"print('main')\n" * 4)])
lying = bytearray(good)
at = lying.find(b"PK\x01\x02")
lying[at + 24:at + 28] = (0x7fffffff).to_bytes(4, "little")  # uncompressed size in the central record
for target in ("zip_extract_fuzz", "package_read_fuzz"):
    os.makedirs(os.path.join(corpus, target), exist_ok=True)
    write(target, "hostile-truncated.zip", good[: len(good) - 30])
    write(target, "hostile-size-lies.zip", bytes(lying))
    write(target, "hostile-empty-archive.zip", b"PK\x05\x06" + b"\x00" * 18)
write("zip_extract_fuzz", "hostile-escaping-names.zip",
      archive([("../up.txt", b"x"), ("/abs.txt", b"y"), ("a/../../z.txt", b"z")]))

# Crypto: envelopes that are too short or not whole blocks, and bad hex.
write("crypto_envelope_fuzz", "hostile-short.bin", b"\x01" * 16)
write("crypto_envelope_fuzz", "hostile-not-blocks.bin", b"\x02" * 41)
write("crypto_envelope_fuzz", "hostile-odd-hex.txt", "abc")
write("crypto_envelope_fuzz", "hostile-bad-hex.txt", "zz" * 16)
PY

# --- JSON documents: the good ones above, and the refusals the tests use --------------------------
doc() { printf '%s' "$3" > "$corpus/$1/$2"; }
doc vfs_table_fuzz hostile-truncated.json '{"layout": [{"path": "a", "file": [{"filename": "x"'
doc vfs_table_fuzz hostile-not-an-object.json '[1, 2]'
doc vfs_table_fuzz hostile-trailing-garbage.json '{"layout": []} x'
doc vfs_table_fuzz hostile-path-not-string.json '{"layout": [{"path": 5}]}'
doc vfs_table_fuzz hostile-size-not-integer.json '{"layout": [{"file": [{"size": "12"}]}]}'
doc vfs_table_fuzz hostile-members-wrong-type.json '{"groups": "x", "md5": 3, "section": 1}'
doc vfs_table_fuzz hostile-bad-escape.json '{"layout": [{"path": "\q"}], "md5": "\q", "section": "\q"}'
printf '{"layout": [{"path": "\xff"}], "md5": "\xff\xfe", "section": "\xff"}' > "$corpus/vfs_table_fuzz/hostile-bad-utf8.json"
doc vfs_table_fuzz hostile-version-too-big.json '{"md5": "  3fa2\n", "resVersion": 4294967296}'
doc vfs_table_fuzz hostile-bad-regex.json '{"ignore": ["("]}'
doc vfs_table_fuzz hostile-ignore-not-array.json '{"ignore": "x"}'

doc asset_table_fuzz dependencies.json '{"bundle": [{"filename": "a.1.ab", "asset": ["texture/ta", "sprite/s_ta"], "depend": ["b.1.ab"]}, {"filename": "b.1.ab", "asset": ["texture/tb"], "size": 9}], "extra": 1}'
doc asset_table_fuzz hostile-not-json.json '{"bundle": ['
doc asset_table_fuzz hostile-wrong-type.json '{"bundle": [{"filename": 3}]}'
doc asset_table_fuzz hostile-duplicate.json '{"bundle": [{"filename": "x.1.ab", "asset": ["a"]}, {"filename": "x.1.ab", "asset": ["a"]}]}'

# Prefab documents against the target's Probe component; a manifest of every asset type.
doc bundle_document_fuzz manifest-every-type.json '{"format": 1, "name": "ui/main", "dependencies": ["common"], "assets": [
 {"name": "panel", "type": "Texture2D", "file": "textures/panel.png"},
 {"name": "panel", "type": "Sprite", "texture": "panel", "rect": [0, 0, 64, 64], "pivot": [0.5, 0], "pixelsPerUnit": 50, "border": [8, 8, 8, 8]},
 {"name": "click", "type": "AudioClip", "file": "audio/click.wav"},
 {"name": "sprites", "type": "Shader", "shader": "Sprites/Default"},
 {"name": "glow", "type": "Material", "shader": {"asset": "sprites"}, "renderQueue": 3000, "floats": {"_Cutoff": 0.5},
  "colors": {"_Color": [1, 0.8, 0.2, 1]}, "vectors": {"_Offset": [1, 2, 3, 4]},
  "textures": {"_MainTex": {"asset": "atlas", "bundle": "common"}}, "keywords": ["GLOW"]},
 {"name": "dialog", "type": "Prefab", "file": "prefabs/dialog.json"}]}'
doc bundle_document_fuzz prefab-probe.json '{"format": 1, "root": {"name": "Board", "layer": 5, "tag": "Piece", "active": true,
 "transform": {"localPosition": [1, 2, 0], "localEulerAngles": [0, 0, 90], "localScale": [2, 2, 1]},
 "components": [{"type": "Probe", "enabled": false, "fields": {"flag": true, "count": 3, "speed": 2.5, "label": "main",
  "offset": [1, 2], "axis": [0, 0, 1], "box": [1, 2, 3, 4], "tint": [1, 0.5, 0, 1], "anything": {"asset": "text", "type": "Object"}, "text": "text"}}],
 "children": [{"name": "Piece", "transform": {"localRotation": [0, 0, 0, 1]}, "children": [{"name": "Shadow", "active": false}]},
  {"components": [{"type": "Probe", "fields": {"anything": null, "tint": [0, 1, 0]}}]}]}}'
doc bundle_document_fuzz hostile-not-a-manifest.json '{}'
doc bundle_document_fuzz hostile-escaping-file.json '{"format": 1, "name": "x", "assets": [{"name": "a", "type": "TextAsset", "file": "../up.txt"}]}'
doc bundle_document_fuzz hostile-unknown-field.json '{"format": 1, "root": {"name": "Board", "components": [{"type": "Probe", "fields": {"mass": 1}}]}}'
doc bundle_document_fuzz hostile-wrong-field-type.json '{"format": 1, "root": {"components": [{"type": "Probe", "fields": {"count": 1.5, "offset": [1], "text": {"asset": "missing"}}}]}}'
doc bundle_document_fuzz hostile-layer-out-of-range.json '{"format": 1, "root": {"layer": 32}}'
python3 - "$corpus/bundle_document_fuzz/hostile-too-deep.json" <<'PY'
import sys
depth = 70
open(sys.argv[1], "w").write('{"format": 1, "root": ' + '{"children": [' * depth + '{}' + ']}' * depth + '}')
PY

# Scripts: the example classes, containers and delegate slots the target registers.
cat > "$corpus/lua_binding_fuzz/node-delegates.lua" <<'EOF'
local node = Game.Node()
local seen = {}
local function record(v) seen[#seen + 1] = v end
node.onChange = {"+=", record}
node:Add(2)
node.onChange = {"-=", record}
node.value = node:Add(3) * 2
node:Kill()
assert(IsNull(node))
local ok = pcall(function() return node.value end)
assert(not ok)
EOF
cat > "$corpus/lua_binding_fuzz/containers.lua" <<'EOF'
local list = ListInt()
for i = 1, 5 do list:Add(i * i) end
list:Insert(0, -1)
list:RemoveAt(2)
list[1] = 7
local t = list:ToTable()
local dict = DictIntStr()
dict:Add(1, "one")
dict:set_Item(2, "two")
local found, value = dict:TryGetValue(2)
dict:Remove(1)
local bag = Bag()
bag.label = "box"
bag.items = {3, 2, 1}
return #t, found, value, bag.label, #bag.items, list:Count(), dict:ContainsKey(1)
EOF
cat > "$corpus/lua_binding_fuzz/wrong-arguments.lua" <<'EOF'
local node = Game.Node()
pcall(node.Add, node, "x")
pcall(node.Add, {}, 1)
pcall(function() node.value = "text" end)
pcall(function() node.missing = 1 end)
pcall(function() node.onChange = 5 end)
pcall(function() ListInt():get_Item(10) end)
pcall(function() Bag().items = {"a"} end)
pcall(node.Add, node, 1e300)
EOF
cat > "$corpus/lua_binding_fuzz/coroutines-metatables.lua" <<'EOF'
local co = coroutine.create(function(n)
    local node = Game.Node()
    node.onChange = function(v) coroutine.yield(v) end
    return node:Add(n)
end)
coroutine.resume(co, 4)
setmetatable(_G, {__index = function(_, k) error("undefined " .. k) end})
local s = string.rep("ab", 10) .. tostring(nil) .. string.format("%5.2f", 1 / 3)
collectgarbage()
local n = 0
while true do n = n + #s end
EOF
printf 'local x = = 1\n' > "$corpus/lua_binding_fuzz/hostile-syntax-error.lua"
printf 'error({})\n' > "$corpus/lua_binding_fuzz/hostile-error-table.lua"
printf 'local function f() return f() + 1 end f()\n' > "$corpus/lua_binding_fuzz/hostile-deep-recursion.lua"

du -sh "$corpus"
for d in "$corpus"/*/; do printf '%s %s\n' "$(ls "$d" | wc -l)" "$(basename "$d")"; done
