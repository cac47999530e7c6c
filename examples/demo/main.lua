-- Demo game entry: shows the host works. Logs the configuration, resolves a few virtual files and
-- counts frames, reporting now and then so a headless run shows it is alive.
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
