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
    if frames == 1 or frames % 60 == 0 then
        print(string.format("demo: %d frames", frames))
    end
end

function lateUpdate()
end

function fixedUpdate(fixedDeltaTime, fixedUnscaledDeltaTime)
end
