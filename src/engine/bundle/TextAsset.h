#pragma once

#include <string>

#include "engine/base/Object.h"

namespace Engine {

// Raw bytes of a bundle entry, read as UTF-8 text or as bytes. An asset, shared through MakeObject.
class TextAsset : public Object {
public:
    TextAsset(std::string name, std::string bytes) : Object(std::move(name)), data(std::move(bytes)) {}

    const std::string& text() const { return data; }
    const std::string& bytes() const { return data; }

private:
    std::string data;
};

}  // namespace Engine
