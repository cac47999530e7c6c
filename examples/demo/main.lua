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

-- The menu, over the board dimmed behind it: titles, a tab bar, the best score in digit
-- sprites, a soft-clipped list of levels scrolling inside its panel, and buttons that pop in
-- with the common animations. One atlas (ui) draws every picture of it.
local atlas = assets:GetAsset("atlas/demo/ui")
local function Child(name, parent, x, y)
    local object = Engine.GameObject(name)
    object.layer = uiLayer
    object.transform:SetParent((parent or uiPanel).transform, false)
    object.transform.localPosition = {x = x or 0, y = y or 0, z = 0}
    return object
end
local function Sprite(object, spriteName, width, height, colour)
    local sprite = object:AddComponent(UISprite)
    sprite.atlas = atlas
    sprite.spriteName = spriteName
    sprite.type = UIBasicSprite.Type.Sliced
    sprite.width = width
    sprite.height = height
    sprite.color = colour
    return sprite
end
local function Label(object, text, size, colour)
    local label = object:AddComponent(UILabel)
    label.font = latin
    label.fontSize = size
    label.overflowMethod = UILabel.Overflow.ResizeFreely
    label.text = text
    label.color = colour or {r = 1, g = 1, b = 1, a = 1}
    label.depth = 5
    return label
end

local dim = Child("Dim", uiPanel)
Sprite(dim, "white", Engine.Screen.width, Engine.Screen.height, {r = 0.04, g = 0.06, b = 0.16, a = 0.86}).depth = -10

local title = Label(Child("Title", uiPanel, 0, 540), "连线消除", 84, {r = 1, g = 0.85, b = 0.30, a = 1})
title.effectStyle = UILabel.Effect.Outline
title.effectDistance = {x = 3, y = 3}
title.effectColor = {r = 0.05, g = 0.08, b = 0.20, a = 1}
local subtitle = Label(Child("Subtitle", uiPanel, 0, 455), "Plom Chains", 44, {r = 0.85, g = 0.92, b = 1, a = 1})
subtitle.effectStyle = UILabel.Effect.Shadow
subtitle.effectDistance = {x = 2, y = 2}

-- Tabs: the selected one is disabled, so it shows the disabled tint.
local tabObject = Child("Tabs", uiPanel, 0, 350)
local tabBar = tabObject:AddComponent(UITabBar)
for i, name in ipairs({"每日 Daily", "关卡 Levels", "商店 Shop"}) do
    local tab = Child("Tab" .. i, tabObject, (i - 2) * 216, 0)
    Sprite(tab, "button", 204, 72, {r = 0.30, g = 0.62, b = 0.95, a = 1}).autoResizeBoxCollider = true
    tab:AddComponent(Engine.BoxCollider)
    local button = tab:AddComponent(UIPlomButton)
    button.disabledColor = {r = 0.98, g = 0.80, b = 0.25, a = 1}
    button.animType = UIButtonAnimType.BeforeEvent
    Label(Child("Label", tab), name, 28)
    tabBar.btnList:Add(button)
end
tabBar:SetDefaultSelectIndex(1)
tabBar:Init(function(index) print("demo: tab " .. index) end)

-- The best score in digit sprites laid out by the number label's table.
local digitTemplate = Engine.GameObject("Digit")
digitTemplate.layer = uiLayer
local digitSprite = digitTemplate:AddComponent(UISprite)
digitSprite.atlas = atlas
-- New character sprites start at the template's size, which a comma's rectangle is cut from.
digitSprite.spriteName = ","
digitSprite:MakePixelPerfect()
digitTemplate:SetActive(false)
Label(Child("BestCaption", uiPanel, -150, 250), "最高分 Best", 32, {r = 0.85, g = 0.92, b = 1, a = 1})
local best = Child("Best", uiPanel, 40, 250):AddComponent(UINumSequence)
best.pivot = UIWidget.Pivot.Left
best.padding = {x = 1, y = 0}
best.numberAtlas = digitTemplate
best.depth = 6
best.text = "1,234,560"

-- The level list: taller than its soft-clipped panel, which scrolls through it.
local listObject = Child("Levels", uiPanel, 0, -20)
local list = listObject:AddComponent(UIPanel)
list.depth = 1
list.clipping = UIDrawCall.Clipping.SoftClip
list.baseClipRegion = {x = 0, y = 0, z = 600, w = 400}
list.clipSoftness = {x = 0, y = 36}
local frameObject = Child("ListFrame", uiPanel, 0, -20)
Sprite(frameObject, "button", 624, 424, {r = 0.16, g = 0.22, b = 0.42, a = 0.95}).depth = 0
local rowColours = {
    {r = 0.91, g = 0.30, b = 0.24, a = 1}, {r = 0.18, g = 0.80, b = 0.44, a = 1},
    {r = 0.95, g = 0.77, b = 0.06, a = 1}, {r = 0.20, g = 0.60, b = 0.86, a = 1},
    {r = 0.61, g = 0.35, b = 0.71, a = 1}, {r = 0.91, g = 0.50, b = 0.24, a = 1},
}
for i, colour in ipairs(rowColours) do
    local row = Child("Level" .. i, listObject, 0, 190 - (i - 1) * 104)
    Sprite(row, "button", 560, 88, {r = 0.93, g = 0.90, b = 0.82, a = 1}).depth = 2
    Sprite(Child("Dot", row, -236, 0), "button", 52, 52, colour).depth = 3
    local name = Label(Child("Name", row, -190, 0), string.format("第 %d 关  Level %d", i, i), 32,
        {r = 0.12, g = 0.14, b = 0.26, a = 1})
    name.rawPivot = UIWidget.Pivot.Left
    local stars = Label(Child("Stars", row, 250, 0), string.rep("★", 4 - (i - 1) % 4) .. string.rep("☆", (i - 1) % 4), 30,
        {r = 0.95, g = 0.62, b = 0.05, a = 1})
    stars.rawPivot = UIWidget.Pivot.Right
end
-- The hero again, inside the list: its panel draws it over the rows (depth 2) and under their
-- labels (depth 5), and clips it with the rows: it starts below the window and scrolls into it.
local listHero = assets:GetPrefab("prefab/demo/hero"):Instantiate(listObject.transform)
listHero.layer = uiLayer
listHero.transform.localPosition = {x = 170, y = -250, z = 0}
listHero.transform:SetLocalScale(60, 60)
local listHeroUi = listHero:AddComponent(UISpine)
listHeroUi.depth = 3
print(string.format("demo: list hero drawn by its panel in %d parts", listHeroUi.subMeshCount))
-- Scrolling moves the content up and the clip window down by as much, so the window stays put.
listObject.transform:DOLocalMoveY(150, 2.5):SetEase(Engine.Ease.InOutSine):SetLoops(-1, Engine.LoopType.Yoyo)
list:DOPanelClipOffset({x = 0, y = -170}, 2.5):SetEase(Engine.Ease.InOutSine):SetLoops(-1, Engine.LoopType.Yoyo)

-- Buttons pop in one after another; "New!" blinks over the play button.
local function MenuButton(name, text, x, y, width, colour, delay)
    local object = Child(name, uiPanel, x, y)
    Sprite(object, "button", width, 96, colour).autoResizeBoxCollider = true
    object:AddComponent(Engine.BoxCollider)
    local button = object:AddComponent(UIPlomButton)
    button.animType = UIButtonAnimType.WithEvent
    Label(Child("Label", object), text, 36)
    local animation = object:AddComponent(UICommonAnimation)
    animation.widget = object:GetComponent(UISprite)
    -- Hidden until its turn: the pop-in's first step shows it.
    object:SetActive(false)
    animation:PlayShow()
    animation:GetCurrentSeq():SetDelay(delay)
    return button, animation
end
local play = MenuButton("Play", "开始游戏 Play", 0, -330, 440, {r = 0.18, g = 0.75, b = 0.42, a = 1}, 0.2)
local settings = MenuButton("Settings", "设置 Settings", -130, -450, 240, {r = 0.30, g = 0.45, b = 0.85, a = 1}, 0.45)
local quit = MenuButton("Quit", "退出 Quit", 130, -450, 240, {r = 0.88, g = 0.32, b = 0.30, a = 1}, 0.7)
play:Init(function() print("demo: play") end)
quit:Init(function() Engine.Application.Quit() end)
local badge = Child("New", uiPanel, 200, -290)
Sprite(badge, "button", 110, 48, {r = 0.98, g = 0.25, b = 0.35, a = 1}).depth = 8
local badgeLabel = Label(Child("Label", badge), "NEW!", 26)
badgeLabel.depth = 9
-- The badge starts blinking once the buttons are in.
local badgeAnimation = badge:AddComponent(UICommonAnimation)
badgeAnimation.widget = badge:GetComponent(UISprite)
badgeAnimation:SeqStart()
badgeAnimation:AppendInterval(1.08)
badgeAnimation:AppendCallback(function() badgeAnimation:PlayBlink(1) end)
badgeAnimation:SeqEnd()
-- The buttons' click sound: one-shots on one speaker.
local click = assets:GetAudioClip("audio/demo/click")
local speaker = Engine.GameObject("Speaker"):AddComponent(Engine.AudioSource)
speaker.playOnAwake = false
UIPlomButton.SetPlayButtonSoundCallBack(function(name)
    print("demo: click sound " .. (name == "" and "default" or name))
    if click ~= nil then
        speaker:PlayOneShot(click)
    end
end)

-- The error console waits, inactive, where the script error path looks for it.
local console = assets:GetPrefab("prefab/demo/console"):Instantiate(uiRoot.transform)
console.name = "ConsolePart"
for _, path in ipairs({"c2_error/label_error", "c2_error/btn_quit/label"}) do
    console.transform:Find(path):GetComponent(UILabel).font = latin
end
print(string.format("demo: menu with %d tabs, best %s, console %s", tabBar:GetCount(), best.text,
    tostring(uiRoot.transform:Find("ConsolePart/c2_error") ~= nil)))

-- A skeleton from the demo bundle: it bounces, waves every third beat and goes back to bouncing.
local hero = assets:GetPrefab("prefab/demo/hero"):Instantiate()
local heroSkeleton = hero:GetComponent("SkeletonComponent")
local beats = 0
heroSkeleton.state.Event = {"+=", function(entry, event)
    beats = beats + 1
    if beats % 3 == 0 then
        heroSkeleton.state:SetAnimation(0, "wave", false)
        heroSkeleton.state:AddAnimation(0, "bounce", true, 0)
    end
end}
heroSkeleton.state.Start = {"+=", function(entry)
    print(string.format("demo: hero starts %s", entry.Animation))
end}

function update(deltaTime, unscaledDeltaTime)
    local frames = counter.tick()
    if frames == 1 or frames % 60 == 0 then
        print(string.format("demo: %d frames", frames))
    end
end

function lateUpdate()
end

function fixedUpdate(fixedDeltaTime, fixedUnscaledDeltaTime)
end
