/*
 * Checks how shaders, materials and property blocks resolve a value. Shaders are found by name in
 * a registry shared by the tests, so a test that registers one also unregisters it at its end.
 * Materials start from the shader's defaults and store their own overrides, and ShaderInputs
 * combines a material with an optional block for reading by property ID.
 */
#include "engine/render/Material.h"

#include <gtest/gtest.h>

#include "engine/base/Log.h"
#include "engine/render/MaterialPropertyBlock.h"
#include "engine/render/Shader.h"
#include "engine/render/ShaderInputs.h"
#include "engine/render/Texture2D.h"

using namespace Engine;

TEST(Shader, FindsBuiltinsAndRegisteredPrograms) {
    ASSERT_NE(Shader::Find("Sprites/Default"), nullptr);
    ASSERT_NE(Shader::Find("Unlit/Transparent Colored"), nullptr);
    EXPECT_EQ(Shader::Find("Sprites/Default")->renderQueue(), Shader::queueTransparent);

    LogCapture log;
    EXPECT_EQ(Shader::Find("Missing/Shader"), nullptr);
    EXPECT_TRUE(log.Contains(LogType::Error, "Shader::Find: no shader named \"Missing/Shader\""));

    // One float property with a default, one pass, and a queue of 2500. Registering makes the name
    // visible to Find, which must return the same object.
    ShaderDefinition definition{"Test/Grey", 2500, {{"_Amount", ShaderPropertyType::Float, 0.75f}}, {ShaderPass{}}};
    auto shader = Shader::Register(definition);
    EXPECT_EQ(Shader::Find("Test/Grey"), shader);
    // An ID belongs to the name: asking twice gives the same number, and PropertyName maps it
    // back.
    EXPECT_EQ(Shader::PropertyToID("_Amount"), Shader::PropertyToID("_Amount"));
    EXPECT_NE(Shader::PropertyToID("_Amount"), Shader::PropertyToID("_Color"));
    EXPECT_EQ(Shader::PropertyName(Shader::PropertyToID("_Amount")), "_Amount");
    EXPECT_TRUE(Shader::Unregister("Test/Grey"));
}

// Unset values read the shader's defaults; the queue follows the shader until set.
TEST(Material, DefaultsQueueAndKeywords) {
    ShaderDefinition definition{"Test/Defaults", 2450, {{"_Amount", ShaderPropertyType::Float, 0.75f}}, {ShaderPass{}}};
    auto material = MakeObject<Material>(Shader::Register(definition));
    EXPECT_FLOAT_EQ(material->GetFloat("_Amount"), 0.75f);
    EXPECT_TRUE(material->HasProperty("_Amount"));
    EXPECT_FALSE(material->HasProperty("_Other"));
    EXPECT_EQ(material->renderQueue(), 2450);
    material->SetRenderQueue(3100);
    EXPECT_EQ(material->renderQueue(), 3100);
    // A queue of -1 drops the override of 3100, so the shader's 2450 shows through again.
    material->SetRenderQueue(-1);
    EXPECT_EQ(material->renderQueue(), 2450);

    material->SetFloat("_Amount", 0.5f);
    // The shader does not declare _Offset, yet setting it stores the value and makes HasProperty
    // true.
    material->SetVector("_Offset", Vector4(1, 2, 3, 4));
    EXPECT_FLOAT_EQ(material->GetFloat("_Amount"), 0.5f);
    EXPECT_EQ(material->GetVector("_Offset"), Vector4(1, 2, 3, 4));
    EXPECT_TRUE(material->HasProperty("_Offset"));

    material->EnableKeyword("GREY_ON");
    EXPECT_TRUE(material->IsKeywordEnabled("GREY_ON"));
    material->DisableKeyword("GREY_ON");
    EXPECT_FALSE(material->IsKeywordEnabled("GREY_ON"));
    Shader::Unregister("Test/Defaults");
    EXPECT_THROW(Material(nullptr), Exception);
}

// A copy owns its values: changing it leaves the original alone.
TEST(Material, CopyIsIndependent) {
    auto original = MakeObject<Material>(Shader::Find("Sprites/Default"));
    original->SetColor(Color::red());
    original->EnableKeyword("K");
    auto texture = MakeObject<Texture2D>(2, 2);
    original->SetMainTexture(texture);
    // The texture is shared by pointer, while colours and keywords are separate in each material.
    auto copy = MakeObject<Material>(*original);
    EXPECT_EQ(copy->color(), Color::red());
    EXPECT_EQ(copy->mainTexture(), texture);
    EXPECT_TRUE(copy->IsKeywordEnabled("K"));
    copy->SetColor(Color::green());
    copy->DisableKeyword("K");
    EXPECT_EQ(original->color(), Color::red());
    EXPECT_TRUE(original->IsKeywordEnabled("K"));
    // A copy is a new object with its own instance ID.
    EXPECT_NE(copy->GetInstanceID(), original->GetInstanceID());
}

// Block values win over the material's, which win over the shader's defaults.
TEST(MaterialPropertyBlock, OverridesMaterialInShaderInputs) {
    auto material = MakeObject<Material>(Shader::Find("Sprites/Default"));
    material->SetFloat("_Cutoff", 0.25f);
    MaterialPropertyBlock block;
    EXPECT_TRUE(block.isEmpty());
    block.SetColor("_Color", Color::blue());
    const int colorId = Shader::PropertyToID("_Color");
    const int cutoffId = Shader::PropertyToID("_Cutoff");
    ShaderInputs plain(material.get());
    ShaderInputs layered(material.get(), &block);
    // Neither the material nor a block sets _Color here, so the white comes from the default.
    EXPECT_EQ(plain.GetColor(colorId), Color::white());
    EXPECT_EQ(layered.GetColor(colorId), Color::blue());
    // The block holds no _Cutoff, so the lookup falls through to the material's 0.25.
    EXPECT_FLOAT_EQ(layered.GetFloat(cutoffId), 0.25f);
    // No texture is set for _MainTex, and sampling it then gives white.
    EXPECT_EQ(layered.Sample(Shader::PropertyToID("_MainTex"), {0.5f, 0.5f}), Color::white());
    block.Clear();
    EXPECT_TRUE(block.isEmpty());
}
