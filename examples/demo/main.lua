-- Demo game entry: shows the host works. Logs the configuration, resolves a few virtual files,
-- draws a small scene from the demo bundle and counts frames, reporting now and then so a headless
-- run shows it is alive.
local counter = require("demo.counter")

local engine = GameCore.GameEngine.Instance
local config = engine.GameConfig
local files = engine.FileManager

print(string.format("demo: main.lua started (channel %q, development %s, server %s)",
    config.Channel, tostring(config.Development), config.Server))
print(string.format("demo: language %s, writable folder %s", engine.Language, files.WritablePath))

for _, name in ipairs({"data/levels.json", "data/readme.txt", "ui/strings.txt", "data/missing.json"}) do
    local path = files:SearchFile(name)
    print(string.format("demo: %s -> %s", name, path ~= "" and path or "(not found)"))
end

-- The scene: a camera clearing to the background colour, the board panel from the demo bundle,
-- a row of pieces cut from the bundle's sprite and one piece tweened across the screen.
local assets = engine.AssetManager
local cameraObject = Engine.GameObject("Main Camera")
cameraObject.tag = "MainCamera"
cameraObject.transform.position = {x = 0, y = 0, z = -10}
local camera = cameraObject:AddComponent(Engine.Camera)
camera.orthographicSize = Engine.Screen.height / 200
camera.clearFlags = Engine.CameraClearFlags.SolidColor
camera.backgroundColor = {r = 0.10, g = 0.14, b = 0.28, a = 1}

local board = assets:GetPrefab("prefab/demo/board"):Instantiate()
board.transform:SetLocalScale(5, 5)

local pieceSprite = assets:GetSprite("sprite/demo/piece")
local colours = {
    {r = 0.91, g = 0.30, b = 0.24, a = 1},
    {r = 0.18, g = 0.80, b = 0.44, a = 1},
    {r = 0.95, g = 0.77, b = 0.06, a = 1},
    {r = 0.20, g = 0.60, b = 0.86, a = 1},
    {r = 0.61, g = 0.35, b = 0.71, a = 1},
}
for i, colour in ipairs(colours) do
    local piece = Engine.GameObject("Piece" .. i)
    local renderer = piece:AddComponent("SpriteRenderer")
    renderer.sprite = pieceSprite
    renderer.color = colour
    renderer.sortingOrder = 1
    piece:Move((i - 3) * 1.1, 1.5)
end

local runner = Engine.GameObject("Runner")
local runnerRenderer = runner:AddComponent(Engine.SpriteRenderer)
runnerRenderer.sprite = pieceSprite
runnerRenderer.sortingOrder = 2
runner:Move(-3, -1.5)
runner.transform:DOMoveX(3, 2):SetEase(Engine.Ease.InOutSine):SetLoops(-1, Engine.LoopType.Yoyo)
print(string.format("demo: camera %s, board %s, %d pieces", tostring(Engine.Camera.main ~= nil),
    board.name, #colours))

-- The UI: a root at the screen's size on layer 5, its own camera, and labels in the fonts the
-- package carries (DejaVu Sans, falling back to WenQuanYi Micro Hei for CJK).
local uiLayer = 5
camera.cullingMask = bit.band(camera.cullingMask, bit.bnot(bit.lshift(1, uiLayer)))
local latin = assets:GetAsset("font/fonts/dejavusans")
latin.fallback = assets:GetAsset("font/fonts/wenquanyimicrohei")
local uiRoot = Engine.GameObject("UI Root")
uiRoot.layer = uiLayer
local root = uiRoot:AddComponent(UIRoot)
root.manualWidth = Engine.Screen.width
root.manualHeight = Engine.Screen.height
local uiEye = Engine.GameObject("UI Camera")
uiEye.layer = uiLayer
uiEye.transform:SetParent(uiRoot.transform, false)
uiEye.transform.localPosition = {x = 0, y = 0, z = -100}
local uiCamera = uiEye:AddComponent(Engine.Camera)
uiCamera.orthographicSize = 1
-- The root scales pixels down to world units, so the camera sits close: clip on both sides.
uiCamera.nearClipPlane = -10
uiCamera.farClipPlane = 10
uiCamera.cullingMask = bit.lshift(1, uiLayer)
uiCamera.clearFlags = Engine.CameraClearFlags.Depth
uiCamera.depth = 1
uiEye:AddComponent(UICamera)
local uiPanel = Engine.GameObject("Panel")
uiPanel.layer = uiLayer
uiPanel.transform:SetParent(uiRoot.transform, false)
uiPanel:AddComponent(UIPanel)

local function Label(name, text, y, size)
    local object = Engine.GameObject(name)
    object.layer = uiLayer
    object.transform:SetParent(uiPanel.transform, false)
    object.transform.localPosition = {x = 0, y = y, z = 0}
    local label = object:AddComponent(UILabel)
    label.font = latin
    label.fontSize = size
    label.text = text
    return label
end

local title = Label("Title", "Plom 连线消除", 520, 64)
title.overflowMethod = UILabel.Overflow.ResizeFreely
title.effectStyle = UILabel.Effect.Outline
title.effectDistance = {x = 3, y = 3}
title.effectColor = {r = 0.05, g = 0.08, b = 0.20, a = 1}
title.color = {r = 1, g = 0.85, b = 0.30, a = 1}
local hint = Label("Hint", "Draw a chain over pieces of one colour. 连接三个以上同色棋子即可消除，越长得分越高！", -420, 30)
hint.overflowMethod = UILabel.Overflow.ResizeHeight
hint.width = 600
hint.alignment = UILabel.Alignment.Center
hint.spacingY = 8
hint.effectStyle = UILabel.Effect.Shadow
hint.effectDistance = {x = 2, y = 2}
scoreLabel = Label("Score", "Score 0", 420, 40)
scoreLabel.overflowMethod = UILabel.Overflow.ResizeFreely
print(string.format("demo: title %dx%d, hint %dx%d", title.width, title.height, hint.width, hint.height))

-- A marker that follows the first finger (or the mouse in a window), clicks when it lands and
-- stays where it was lifted.
local marker = Engine.GameObject("Marker")
local markerRenderer = marker:AddComponent(Engine.SpriteRenderer)
markerRenderer.sprite = pieceSprite
markerRenderer.color = {r = 1, g = 0.45, b = 0.75, a = 1}
markerRenderer.sortingOrder = 3
markerRenderer.enabled = false
marker.transform:SetLocalScale(1.6, 1.6)
local click = assets:GetAudioClip("audio/demo/click")
local speaker = marker:AddComponent(Engine.AudioSource)
speaker.playOnAwake = false

local function followTouch()
    local touches = Engine.Input.touches
    if #touches == 0 then
        return
    end
    if touches[1].phase == Engine.TouchPhase.Began and click ~= nil then
        speaker:PlayOneShot(click)
    end
    local at = camera:ScreenToWorldPoint({x = touches[1].position.x, y = touches[1].position.y, z = 10})
    marker.transform.position = {x = at.x, y = at.y, z = 0}
    markerRenderer.enabled = true
end

function update(deltaTime, unscaledDeltaTime)
    followTouch()
    local frames = counter.tick()
    scoreLabel.text = string.format("Score %d · 分数 %d", frames * 10, frames * 10)
    if frames == 1 or frames % 60 == 0 then
        print(string.format("demo: %d frames", frames))
    end
end

function lateUpdate()
end

function fixedUpdate(fixedDeltaTime, fixedUnscaledDeltaTime)
end
