/*
 * Exercises the binding layer that exposes C++ classes, enums, containers and values to Lua,
 * mostly by running short snippets and checking the value or exact error text that comes back.
 * SetUp registers a shared set of small host classes for each test, and some tests register more
 * or reopen a class to add members. The bound free functions take no context, so they reach the
 * fixture's objects through the global `registry`, which is valid only between SetUp and TearDown.
 * The tests cover conversions, overloads and error messages first, then object identity, lifetime
 * and ownership, and lastly containers, coroutines and compile-time binding.
 */
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/base/Vector3.h"
#include "engine/lua/LuaContainers.h"
#include "engine/lua/LuaFixture.h"

using Engine::Object;

// Stand-ins named like host classes; internal, so they never meet the real ones at link time.
namespace {
namespace GameCore {

// An engine object with a little of everything scripts reach.
class Counter : public Object {
public:
    explicit Counter(int start = 0) : value(start) {}
    int value;
    std::string label = "counter";
    // Deliberately left out of the registration in SetUp, so that a test can check that a script
    // reads it as nil.
    int hidden = 7;
    // Returns the new value rather than the amount, so one script call both changes the object and
    // shows the result: on the shared counter, which starts at 5, Add(2) gives 7.
    int Add(int amount) {
        value += amount;
        return value;
    }
    int GetValue() const { return value; }
    void SetValue(int v) { value = v; }
    void SetSecret(int v) { secret = v; }
    int secret = 0;
    // Throws from inside a bound call, to check that the exception is turned into a Lua error
    // carrying what().
    void Fail() { throw std::runtime_error("counter is broken"); }
    static int Sum(int a, int b) { return a + b; }
    static std::string Join(const std::string& a, const std::string& b) { return a + b; }
    static Engine::Vector3 Scale(Engine::Vector3 v, float f) { return v * f; }
    // Each overload puts its own word in front of the result, so the returned text shows which one
    // the dispatcher chose.
    std::string Describe(int n) { return "int " + std::to_string(n); }
    std::string Describe(const std::string& s) { return "string " + s; }
    std::string Describe(int a, int b) { return "pair " + std::to_string(a + b); }
    // Static, so a script's write outlives the fixture; a test that changes it has to put 10 back
    // for the tests that follow.
    static int limit;
};
int Counter::limit = 10;

class AssetManager : public Object {};

namespace Net {
class DownloadTask : public Object {
public:
    std::string url = "http://127.0.0.1/";
};
}  // namespace Net

}  // namespace GameCore
}  // namespace

namespace {

class Widget : public Object {
public:
    int depth = 1;
    std::string Show() { return "widget " + name; }
};

// Adds one method to its base, so scripts can show that both inherited and own members are
// reachable on the same object.
class Button : public Widget {
public:
    std::string Click() { return "click " + name; }
};

// A plain host object (not an engine object): owned by whoever holds it, scripts included.
struct Account {
    // The other declared constructors suppress the implicit default one, and the binding needs it
    // for a script's `Account()` with no arguments.
    Account() = default;
    Account(std::string owner, int balance) : owner(std::move(owner)), balance(balance) {}
    std::string owner;
    int balance = 0;
    static int alive;
    Account(const Account& other) : owner(other.owner), balance(other.balance) { ++alive; }
    ~Account() = default;
};
int Account::alive = 0;

// The numbers are part of what is tested: scripts see an enumerator as its integer, for example
// UIFadeDirection.ToUp as 3.
enum class Direction { ToRight = 0, ToLeft = 1, ToDown = 2, ToUp = 3 };

// Holds the host's own references to the objects the scripts borrow. Resetting one of these
// pointers is how a test drops the host's share and then looks at what the script side still sees.
struct Registry {
    std::shared_ptr<GameCore::Counter> counter = Engine::MakeObject<GameCore::Counter>(5);
    std::shared_ptr<Button> button = Engine::MakeObject<Button>();
    std::shared_ptr<Account> account = std::make_shared<Account>("ann", 3);
};
// Lets plain function pointers such as TheCounter reach the current fixture's objects. It is null
// outside a running test, and the accessors dereference it unchecked.
Registry* registry = nullptr;

// Takes a reference, so the binding must have a real Widget to pass; an object of another class is
// reported as a bad argument. IsMissing takes a pointer instead and can therefore receive null.
std::string WidgetName(Widget& widget) { return widget.name; }
bool IsMissing(GameCore::Counter* counter) { return counter == nullptr; }
// Returns a Button through a Widget pointer, so the binding has to find the registered class from
// the object itself and not from the declared return type.
Widget* AsWidget() { return registry->button.get(); }
GameCore::Counter* TheCounter() { return registry->counter.get(); }
// Returns a shared_ptr, so a script that keeps the result becomes a co-owner, unlike TheCounter,
// which hands out a bare pointer to an engine object.
std::shared_ptr<Account> TheAccount() { return registry->account; }
Direction Turn(Direction d) { return d == Direction::ToRight ? Direction::ToLeft : Direction::ToRight; }

// An engine object holding a plain object that scripts reach through a field and a method.
struct Settings {
    int volume = 3;
};
// Holds Settings by value, so the inner object has no lifetime of its own: a script's handle to it
// must follow the Player that contains it.
class Player : public Object {
public:
    Settings settings;
    Settings& GetSettings() { return settings; }
};

// Gives every test a new Lua state with the same classes registered and a new set of host objects,
// so changes to those objects don't carry over. Static members such as Counter::limit are the
// exception.
class LuaClass : public LuaFixture {
protected:
    void SetUp() override {
        LuaFixture::SetUp();
        // The accessors are only called once a script runs, but the pointer must be set before
        // that. `objects` itself is already built, as a member of the fixture.
        registry = &objects;
        objects.button->name = "ok";
        using GameCore::Counter;
        // The casts on Describe are needed because the name alone doesn't say which overload is
        // meant. Registering the same script name three times adds to an overload set instead of
        // replacing the earlier entry, and the two constructors are chosen between in the same
        // way.
        lua.Class<Counter>("GameCore.Counter")
            .Constructor<>()
            .Constructor<int>()
            .Method("Add", &Counter::Add)
            .Method("Fail", &Counter::Fail)
            .Method("Describe", static_cast<std::string (Counter::*)(int)>(&Counter::Describe))
            .Method("Describe", static_cast<std::string (Counter::*)(const std::string&)>(&Counter::Describe))
            .Method("Describe", static_cast<std::string (Counter::*)(int, int)>(&Counter::Describe))
            .Method("Twice", [](Counter& c) { return c.value * 2; })
            .Property("value", &Counter::GetValue, &Counter::SetValue)
            .Property("doubled", [](const Counter& c) { return c.value * 2; })
            .WriteOnlyProperty("secret", &Counter::SetSecret)
            .Field("label", &Counter::label)
            .ReadOnlyField("name", &Object::name)
            .Static("Sum", &Counter::Sum)
            .Static("Join", &Counter::Join)
            .Static("Scale", &Counter::Scale)
            .Static("Instance", &TheCounter)
            .Static("IsMissing", &IsMissing)
            .StaticField("limit", &Counter::limit)
            .StaticProperty("answer", [] { return 42; })
            .Static("Turn", &Turn);
        lua.Class<GameCore::AssetManager>("GameCore.AssetManager");
        lua.Class<GameCore::Net::DownloadTask>("DownloadTask")
            .Constructor<>()
            .Field("url", &GameCore::Net::DownloadTask::url);
        // No constructor is registered for UIWidget or UIButton, so scripts can only get hold of
        // these objects from the host, through AsWidget.
        lua.Class<Widget>("UIWidget").Method("Show", &Widget::Show).Field("depth", &Widget::depth).Static(
            "NameOf", &WidgetName);
        // Base<Widget> is what lets a UIButton use Show, depth and even the static NameOf, and
        // lets it be passed where a UIWidget is expected.
        lua.Class<Button>("UIButton").Base<Widget>().Method("Click", &Button::Click).Static("AsWidget", &AsWidget);
        lua.Class<Account>("Account")
            .Constructor<>()
            .Constructor<std::string, int>()
            .Field("owner", &Account::owner)
            .Field("balance", &Account::balance)
            .Static("Get", &TheAccount);
        lua.Enum<Direction>("UIFadeDirection")
            .Value("ToRight", Direction::ToRight)
            .Value("ToLeft", Direction::ToLeft)
            .Value("ToDown", Direction::ToDown)
            .Value("ToUp", Direction::ToUp);
    }
    // Clears the pointer before the fixture, and `objects` with it, is destroyed, so it never
    // refers to a dead Registry.
    void TearDown() override { registry = nullptr; }

    // A member of the derived fixture, so it is destroyed before the inherited `lua`: the host's
    // references go first and the state closes afterwards.
    Registry objects;
};

// Dotted names nest; a class registered under a short name drops its namespace.
TEST_F(LuaClass, ScriptNamesNestOrDropTheirNamespace) {
    EXPECT_EQ(Eval<std::string>("type(GameCore.AssetManager)"), "table");
    EXPECT_EQ(Eval<std::string>("type(GameCore.Counter)"), "table");
    EXPECT_EQ(Eval<std::string>("type(DownloadTask)"), "table");
    // DownloadTask lives in the C++ namespace Net but was registered under its bare name, so no
    // Net table is created in GameCore.
    EXPECT_EQ(Eval<std::string>("type(GameCore.Net)"), "nil");
    EXPECT_EQ(Eval<std::string>("DownloadTask().url"), "http://127.0.0.1/");
}

// A nested name registered before its outer class ends up inside the class table.
TEST_F(LuaClass, NestedNamesBeforeTheirOuterClass) {
    lua.Enum<Direction>("UIPanel.Side").Value("ToLeft", Direction::ToLeft);
    // Must fill in the UIPanel table that the enum has already created, not put a new one in its
    // place, or UIPanel.Side would be lost. No constructor or field is given here:
    // `UIPanel().owner` relies on those registered for the same C++ type in SetUp.
    lua.Class<Account>("UIPanel");
    EXPECT_EQ(Eval<int>("UIPanel.Side.ToLeft"), 1);
    EXPECT_EQ(Eval<std::string>("UIPanel().owner"), "");
}

TEST_F(LuaClass, StaticFunctionsConvertArgumentsAndResults) {
    EXPECT_EQ(Eval<int>("GameCore.Counter.Sum(2, 3)"), 5);
    EXPECT_EQ(Eval<std::string>("GameCore.Counter.Join('a', 'b')"), "ab");
    EXPECT_EQ(Eval<std::string>("GameCore.Counter.Join('n', 1)"), "n1");
    EXPECT_EQ(Eval<double>("GameCore.Counter.Scale({x = 1, y = 2, z = 3}, 2).z"), 6.0);
    // Fields absent from the table count as 0, so y is 0 * 2 = 0 and no error is raised. A field
    // that is present with the wrong type is an error, as the bad-argument cases show.
    EXPECT_EQ(Eval<double>("GameCore.Counter.Scale({x = 1}, 2).y"), 0.0);
    // The enumerator goes in as the integer 0 and Turn's ToLeft comes back as the integer 1.
    EXPECT_EQ(Eval<int>("GameCore.Counter.Turn(UIFadeDirection.ToRight)"), 1);
    EXPECT_EQ(Eval<int>("UIFadeDirection.ToUp"), 3);
    EXPECT_EQ(Eval<int>("GameCore.Counter.answer"), 42);
}

TEST_F(LuaClass, StaticFieldsReadAndWrite) {
    Run("GameCore.Counter.limit = GameCore.Counter.limit + 1");
    EXPECT_EQ(GameCore::Counter::limit, 11);
    EXPECT_EQ(ErrorOf("GameCore.Counter.answer = 1"), "[string \"test\"]:1: GameCore.Counter.answer is read-only");
    // Restores the static for later tests in the same process. The checks above use EXPECT, which
    // doesn't return on failure, so this line is still reached when one fails.
    GameCore::Counter::limit = 10;
}

TEST_F(LuaClass, ConstructorsMethodsPropertiesAndFields) {
    Run(R"(
        c = GameCore.Counter(4)
        c:Add(3)
        c.value = c.value + 10
        c.label = "renamed"
        c.secret = 9
    )");
    // Starts at 4, Add(3) makes 7, and the property write stores 7 + 10 = 17; `doubled` and Twice
    // then both give 34.
    EXPECT_EQ(Eval<int>("c.value"), 17);
    EXPECT_EQ(Eval<int>("c.doubled"), 34);
    EXPECT_EQ(Eval<int>("c:Twice()"), 34);
    EXPECT_EQ(Eval<std::string>("c.label"), "renamed");
    EXPECT_EQ(Eval<int>("GameCore.Counter().value"), 0);
    // `secret` can't be read from a script, so the test takes the C++ object out of the Lua global
    // and looks at the field directly.
    GameCore::Counter* counter = Engine::LuaRef(lua.GetGlobal("c")).As<GameCore::Counter*>();
    ASSERT_NE(counter, nullptr);
    EXPECT_EQ(counter->secret, 9);
}

// Access rules are Lua errors naming the class and member.
TEST_F(LuaClass, ReadOnlyWriteOnlyAndMissingMembers) {
    Run("c = GameCore.Counter(1)");
    // These are raised by the dispatch, so they point at the script line.
    const std::string at = "[string \"test\"]:1: ";
    EXPECT_EQ(ErrorOf("c.doubled = 3"), at + "GameCore.Counter.doubled is read-only");
    EXPECT_EQ(ErrorOf("c.name = 'x'"), at + "GameCore.Counter.name is read-only");
    EXPECT_EQ(ErrorOf("local x = c.secret"), at + "GameCore.Counter.secret is write-only");
    EXPECT_EQ(ErrorOf("c.nothing = 1"), at + "GameCore.Counter has no member 'nothing' to assign");
    // Members that are not exported are simply absent.
    EXPECT_EQ(Eval<std::string>("type(c.hidden)"), "nil");
    // SetValue is registered only as the setter behind `value`, which doesn't make it callable
    // under its own name.
    EXPECT_EQ(Eval<std::string>("type(c.SetValue)"), "nil");
    EXPECT_NE(ErrorOf("c:SetValue(1)").find("attempt to call method 'SetValue'"), std::string::npos);
}

struct ConversionCase {
    const char* name;
    const char* expression;
    const char* expected;  // the result as text, or the error message
};

// Numeric strings are numbers everywhere, "0" too; overloads convert them and ignore extra trailing
// arguments as single members do, preferring exact types and the overload that reads the most.
TEST_F(LuaClass, ConversionsOfSingleAndOverloadedMembers) {
    // Describe('1', '0') gives "pair 1" because the two-integer overload reads both arguments,
    // while the string one would read just the first. Describe('x', {}) can't use the integer
    // overloads, so the string one runs and ignores the table. In the last case the dot call uses
    // up the counter as self, leaving no arguments to list.
    const ConversionCase cases[] = {
        {"zero string", "GameCore.Counter.Sum('0', 1)", "1"},
        {"zero point zero", "GameCore.Counter.Sum('0.0', '2')", "2"},
        {"zero string to a setter", "(function() local c = GameCore.Counter(5) c.value = '0' return c.value end)()",
         "0"},
        {"single member, extra argument", "GameCore.Counter.Sum(1, 2, 3)", "3"},
        {"text is no number", "GameCore.Counter.Sum('zero', 1)",
         "GameCore.Counter.Sum: bad argument #1 (number expected, got string)"},
        {"overload by type", "GameCore.Counter():Describe(3)", "int 3"},
        {"string overload wins for a string", "GameCore.Counter():Describe('3')", "string 3"},
        {"overload by count", "GameCore.Counter():Describe(1, 2)", "pair 3"},
        {"overload of numeric strings", "GameCore.Counter():Describe('1', '0')", "pair 1"},
        {"overload with an extra argument", "GameCore.Counter():Describe(1, 2, 3)", "pair 3"},
        {"overload, string and extras", "GameCore.Counter():Describe('x', {})", "string x"},
        {"constructor of a numeric string", "GameCore.Counter('0').value", "0"},
        {"constructor with an extra argument", "GameCore.Counter(6, 'x').value", "6"},
        {"no overload", "GameCore.Counter():Describe(true)",
         "GameCore.Counter.Describe: no overload takes (boolean)"},
        {"too few for any", "GameCore.Counter.Describe(GameCore.Counter())",
         "GameCore.Counter.Describe: no overload takes ()"},
    };
    for (const ConversionCase& c : cases) {
        // Raising the result as an error lets one helper handle both kinds of case: a successful
        // call yields its value as text, a failed one its own message. Level 0 stops Lua from
        // putting a script position in front of the text.
        EXPECT_EQ(ErrorOf(std::string("error(tostring(") + c.expression + "), 0)"), c.expected) << c.name;
    }
}

// `source` runs as a statement, not an expression, so a case can also be an assignment such as the
// setter one.
struct BadArgumentCase {
    const char* name;
    const char* source;
    const char* message;
};

// A wrong argument names the member and the argument.
TEST_F(LuaClass, BadArgumentsNameMemberAndArgument) {
    // Arguments are counted without self, so Add({}) on an object blames #1 rather than #2. Self
    // gets a wording of its own, and a value assigned to a property is called a "bad value" with
    // no number.
    const BadArgumentCase cases[] = {
        {"static", "GameCore.Counter.Sum(1, 'x')", "GameCore.Counter.Sum: bad argument #2 (number expected, got string)"},
        {"missing", "GameCore.Counter.Sum(1)", "GameCore.Counter.Sum: bad argument #2 (number expected, got no value)"},
        {"method", "GameCore.Counter():Add({})", "GameCore.Counter.Add: bad argument #1 (number expected, got table)"},
        {"self", "GameCore.Counter.Add(5, 1)", "GameCore.Counter.Add: bad self (GameCore.Counter expected, got number)"},
        {"wrong class", "GameCore.Counter.Add(DownloadTask(), 1)",
         "GameCore.Counter.Add: bad self (GameCore.Counter expected, got DownloadTask)"},
        {"setter", "GameCore.Counter().value = 'x'",
         "GameCore.Counter.value: bad value (number expected, got string)"},
        {"range", "GameCore.Counter():Add(1e300)", "GameCore.Counter.Add: bad argument #1 (number out of range)"},
        {"value field", "GameCore.Counter.Scale({x = 'a'}, 1)",
         "GameCore.Counter.Scale: bad argument #1 (field 'x' number expected, got string)"},
        {"object argument", "UIWidget.NameOf(GameCore.Counter())",
         "UIWidget.NameOf: bad argument #1 (UIWidget expected, got GameCore.Counter)"},
    };
    for (const BadArgumentCase& c : cases) {
        EXPECT_EQ(ErrorOf(c.source), c.message) << c.name;
    }
}

TEST_F(LuaClass, HostExceptionBecomesLuaErrorWithItsMessage) {
    EXPECT_EQ(ErrorOf("GameCore.Counter():Fail()"), "counter is broken");
    // Uncaught, it reaches the error hook with a traceback.
    EXPECT_FALSE(lua.DoBuffer("GameCore.Counter():Fail()", "test").IsValid());
    // Exactly one entry: ErrorOf catches its error with pcall inside Lua, so only the uncaught
    // DoBuffer call reaches the hook.
    ASSERT_EQ(errors.size(), 1u);
    // Searching backwards from position 0 can only match at the start, so this is a prefix test;
    // the rest of the traceback is left unchecked.
    EXPECT_EQ(errors[0].rfind("counter is broken\nstack traceback:", 0), 0u);
    // The exception must not leave values behind on the Lua stack, even though the call ended
    // early.
    EXPECT_EQ(lua.StackDepth(), 0);
}

// An object answers to its exported base's members and is accepted where the base is expected.
TEST_F(LuaClass, BaseClassChaining) {
    Run("b = UIButton.AsWidget()");
    EXPECT_EQ(Eval<std::string>("b:Click()"), "click ok");
    EXPECT_EQ(Eval<std::string>("b:Show()"), "widget ok");
    EXPECT_EQ(Eval<int>("b.depth"), 1);
    EXPECT_EQ(Eval<std::string>("UIWidget.NameOf(b)"), "ok");
    // Static functions are inherited as well: NameOf is registered on UIWidget alone.
    EXPECT_EQ(Eval<std::string>("UIButton.NameOf(b)"), "ok");
    EXPECT_EQ(Eval<std::string>("tostring(b):match('^UIButton')"), "UIButton");
}

TEST_F(LuaClass, SameObjectIsSameValue) {
    EXPECT_TRUE(Eval<bool>("GameCore.Counter.Instance() == GameCore.Counter.Instance()"));
    EXPECT_TRUE(Eval<bool>("Account.Get() == Account.Get()"));
    // Table lookup compares keys by raw equality and never calls an __eq metamethod, so this
    // passes only if both calls push the very same Lua value, which is stricter than the == checks
    // above.
    Run("t = {} t[GameCore.Counter.Instance()] = 'found'");
    EXPECT_EQ(Eval<std::string>("t[GameCore.Counter.Instance()]"), "found");
}

TEST_F(LuaClass, DestroyedEngineObjectIsErrorAndTestable) {
    Run("c = GameCore.Counter.Instance()");
    EXPECT_FALSE(Eval<bool>("IsNull(c)"));
    // The registry's shared_ptr still holds the object, so its memory remains; what changes is
    // that the engine regards it as destroyed. This is a different route from dropping the last
    // reference, which the next test covers.
    Object::DestroyImmediate(objects.counter.get());
    EXPECT_TRUE(Eval<bool>("IsNull(c)"));
    EXPECT_TRUE(Eval<bool>("IsNull(nil)"));
    // A plain object isn't an engine object, but IsNull must still accept it and answer false.
    EXPECT_FALSE(Eval<bool>("IsNull(Account.Get())"));
    EXPECT_EQ(ErrorOf("c:Add(1)"), "GameCore.Counter.Add: bad self (GameCore.Counter expected, got destroyed GameCore.Counter)");
    EXPECT_EQ(ErrorOf("local v = c.value"),
              "GameCore.Counter.value: bad self (GameCore.Counter expected, got destroyed GameCore.Counter)");
    // Where a pointer is expected a destroyed object arrives as null.
    EXPECT_TRUE(Eval<bool>("GameCore.Counter.IsMissing(c)"));
    // TheCounter still returns a non-null pointer here, yet a destroyed object is pushed as nil.
    EXPECT_TRUE(Eval<bool>("GameCore.Counter.Instance() == nil"));
}

TEST_F(LuaClass, EngineObjectsAreWeakAndScriptMadeOnesOwned) {
    std::weak_ptr<GameCore::Counter> weak = objects.counter;
    Run("c = GameCore.Counter.Instance()");
    // Drops the only strong reference. That `weak` expires although the script variable `c` still
    // exists proves the script's handle doesn't own the object.
    objects.counter.reset();
    EXPECT_TRUE(weak.expired());
    EXPECT_TRUE(Eval<bool>("IsNull(c)"));
    // Made by a script: alive while referenced, freed once collected.
    Run("made = GameCore.Counter(3)");
    // The shared_ptr taken from Lua is a temporary that ends with this statement, so only the
    // script keeps the object alive afterwards. Storing it in a shared_ptr variable would make the
    // later expiry check fail.
    std::weak_ptr<GameCore::Counter> made = Engine::LuaRef(lua.GetGlobal("made")).As<std::shared_ptr<GameCore::Counter>>();
    ASSERT_FALSE(made.expired());
    // Lua may finalize a userdata in one cycle and reclaim it in a later one, so two full
    // collections are run before the check.
    Run("made = nil collectgarbage() collectgarbage()");
    EXPECT_TRUE(made.expired());
}

TEST_F(LuaClass, PlainObjectsAreSharedWithScripts) {
    Run("a = Account.Get() a.balance = a.balance + 4");
    // The account starts with 3, so the script's + 4 shows up as 7 in the host's own object; the
    // script is not working on a copy.
    EXPECT_EQ(objects.account->balance, 7);
    std::weak_ptr<Account> weak = objects.account;
    objects.account.reset();
    EXPECT_FALSE(weak.expired());  // the script still holds it
    EXPECT_EQ(Eval<std::string>("a.owner"), "ann");
    Run("a = nil collectgarbage() collectgarbage()");
    EXPECT_TRUE(weak.expired());
    EXPECT_EQ(Eval<int>("Account('bob', 2).balance"), 2);
}

TEST_F(LuaClass, ListsAndDictionariesUnderShortNames) {
    Engine::LuaRegisterList<int>(lua, "ListInt");
    Engine::LuaRegisterList<std::string>(lua, "ListString");
    Engine::LuaRegisterList<std::shared_ptr<Account>>(lua, "ListAccount");
    Engine::LuaRegisterDictionary<std::map<int, std::string>>(lua, "DictIntStr");
    // Inserting 3 at index 0 turns [4, 5] into [3, 4, 5], and l[1] = 40 makes it [3, 40, 5].
    // Indexes count from 0, unlike Lua tables, hence the sum 3 + 40 + 5 = 48 and index 2 for the
    // value 5.
    Run(R"(
        l = ListInt() l:Add(4) l:Add(5) l:Insert(0, 3) l[1] = 40
        s = ListString() s:Add("a") s:Add("b") s:Remove("a")
        d = DictIntStr() d:Add(1, "one") d:set_Item(2, "two")
        accounts = ListAccount() accounts:Add(Account.Get())
    )");
    EXPECT_EQ(Eval<int>("l.Count"), 3);
    EXPECT_EQ(Eval<int>("l[0] + l[1] + l:get_Item(2)"), 48);
    EXPECT_EQ(Eval<int>("l:IndexOf(5)"), 2);
    EXPECT_EQ(Eval<int>("#l:ToTable()"), 3);
    EXPECT_EQ(Eval<std::string>("s[0]"), "b");
    EXPECT_EQ(Eval<std::string>("d:get_Item(2)"), "two");
    // TryGetValue returns a found flag and then the value, so select(2, ...) picks out the value.
    // The extra parentheses in the next check cut the results down to the flag alone.
    EXPECT_EQ(Eval<std::string>("select(2, d:TryGetValue(1))"), "one");
    EXPECT_FALSE(Eval<bool>("(d:TryGetValue(3))"));
    EXPECT_EQ(Eval<std::string>("d:ToTable()[1]"), "one");
    EXPECT_TRUE(Eval<bool>("accounts[0] == Account.Get()"));
    // With three elements the last valid index is 2, so 3 is the first one that must fail.
    EXPECT_EQ(ErrorOf("local x = l[3]"), "List: index 3 is out of range (Count 3)");
    EXPECT_EQ(ErrorOf("d:Add(1, 'again')"), "Dictionary.Add: the key is already present");
    EXPECT_EQ(ErrorOf("d:get_Item(9)"), "Dictionary.get_Item: the key is not present");
}

// Glue runs on coroutines too; objects pushed there are the same values as on the main thread.
TEST_F(LuaClass, CallsFromCoroutines) {
    // The first resume passes 2, and Add takes the shared counter from 5 to 7, which is yielded as
    // `first`. The second resume passes 10, which yield returns as x, so Sum(x, 1) gives 11. The
    // leading `_` receives resume's own success flag.
    Run(R"(
        co = coroutine.create(function(a)
            local c = GameCore.Counter.Instance()
            local x = coroutine.yield(c:Add(a))
            return c == GameCore.Counter.Instance(), GameCore.Counter.Sum(x, 1)
        end)
        _, first = coroutine.resume(co, 2)
        _, same, second = coroutine.resume(co, 10)
    )");
    EXPECT_EQ(Eval<int>("first"), 7);
    EXPECT_TRUE(Eval<bool>("same"));
    EXPECT_EQ(Eval<int>("second"), 11);
}

// An object pushed through a base pointer answers as its registered class.
TEST_F(LuaClass, IdentityKeepsMostDerivedClass) {
    // Registers UIWidget a second time, which adds Plain and keeps the existing members. The unary
    // plus turns the captureless lambda into an ordinary function pointer.
    lua.Class<Widget>("UIWidget").Static("Plain", +[]() -> Widget* { return registry->button.get(); });
    Run("w = UIWidget.Plain()");
    EXPECT_TRUE(Eval<bool>("w == UIButton.AsWidget()"));
    EXPECT_EQ(Eval<std::string>("w:Click()"), "click ok");
}

TEST_F(LuaClass, SetGlobalAndValueTypes) {
    lua.SetGlobal("origin", Engine::Rect(1, 2, 3, 4));
    lua.SetGlobal("tint", Engine::Color{0.5f, 0.25f, 0, 1});
    // Passing the shared_ptr itself must give the same Lua value as the raw pointer returned by
    // Instance.
    lua.SetGlobal("counter", objects.counter);
    EXPECT_EQ(Eval<double>("origin.width + origin.height"), 7.0);
    // Both components are exact binary fractions, so comparing the sum with 0.75 needs no
    // tolerance.
    EXPECT_EQ(Eval<double>("tint.r + tint.g"), 0.75);
    EXPECT_TRUE(Eval<bool>("counter == GameCore.Counter.Instance()"));
    EXPECT_EQ(Eval<Engine::Vector3>("{x = 1, y = 2}").y, 2.0f);
    EXPECT_EQ(lua.StackDepth(), 0);
}

// The unique_ptr member removes the implicit copy constructor, so code in the binding that tried
// to copy the returned value wouldn't compile.
struct Ticket {
    explicit Ticket(int number) : number(std::make_unique<int>(number)) {}
    std::unique_ptr<int> number;
    int Number() const { return *number; }
};

// A move-only value returned by a host function moves into a script-owned object.
TEST_F(LuaClass, MoveOnlyValuesMoveIntoScriptObjects) {
    lua.Class<Ticket>("Ticket").Method("Number", &Ticket::Number).Static("Issue", +[](int n) { return Ticket(n); });
    EXPECT_EQ(Eval<int>("Ticket.Issue(12):Number()"), 12);
}

// A plain object inside an engine object reads as destroyed with it instead of dangling.
TEST_F(LuaClass, PlainObjectInsideEngineObjectFollowsItsLifetime) {
    lua.Class<Settings>("Settings").Field("volume", &Settings::volume);
    lua.Class<Player>("Player").Constructor<>().Field("settings", &Player::settings).Method("GetSettings",
                                                                                          &Player::GetSettings);
    auto player = Engine::MakeObject<Player>();
    lua.SetGlobal("player", player);
    // Reaches the same Settings by field and by method. Both must refer to the object inside the
    // player, which is why the write is visible from C++ and `s == m` holds.
    Run("s = player.settings m = player:GetSettings() s.volume = 9");
    EXPECT_EQ(player->settings.volume, 9);
    EXPECT_TRUE(Eval<bool>("s == m"));
    // Releases the last owner, since the global `player` in Lua doesn't keep a host-made engine
    // object alive; `s` must then read as destroyed along with it.
    player.reset();
    EXPECT_TRUE(Eval<bool>("IsNull(s)"));
    EXPECT_EQ(ErrorOf("s.volume = 1"), "Settings.volume: bad self (Settings expected, got destroyed Settings)");
    // Inside a script-owned object it keeps the owner alive instead.
    Run("local p = Player() kept = p.settings p = nil collectgarbage() collectgarbage()");
    EXPECT_EQ(Eval<int>("kept.volume"), 3);
}

// Members bound at compile time behave as the others, overloads and messages included.
TEST_F(LuaClass, CompileTimeBoundMembers) {
    using GameCore::Counter;
    // Reopens the class from SetUp with the members given as template arguments. FastDescribe
    // mixes both styles on purpose: one overload is bound at compile time and the other at run
    // time, and they must still form one overload set.
    lua.Class<Counter>("GameCore.Counter")
        .Static<&Counter::Sum>("FastSum")
        .Method<&Counter::Add>("FastAdd")
        .Method<static_cast<std::string (Counter::*)(int)>(&Counter::Describe)>("FastDescribe")
        .Method("FastDescribe", static_cast<std::string (Counter::*)(const std::string&)>(&Counter::Describe))
        .Property<&Counter::GetValue, &Counter::SetValue>("fastValue");
    // FastAdd itself leaves 4 in the counter, and the assignment then overwrites that with the
    // sum.
    Run("c = GameCore.Counter(1) c.fastValue = c.fastValue + c:FastAdd(GameCore.Counter.FastSum(1, 2))");
    EXPECT_EQ(Eval<int>("c.value"), 5);  // 1 read first, then 1 + 3 added
    EXPECT_EQ(Eval<std::string>("c:FastDescribe(1) .. ' ' .. c:FastDescribe('a')"), "int 1 string a");
    EXPECT_EQ(ErrorOf("GameCore.Counter.FastSum(1, {})"),
              "GameCore.Counter.FastSum: bad argument #2 (number expected, got table)");
    EXPECT_EQ(ErrorOf("GameCore.Counter.FastAdd(1, 1)"),
              "GameCore.Counter.FastAdd: bad self (GameCore.Counter expected, got number)");
    EXPECT_EQ(ErrorOf("c.fastValue = false"),
              "GameCore.Counter.fastValue: bad value (number expected, got boolean)");
}

}  // namespace
