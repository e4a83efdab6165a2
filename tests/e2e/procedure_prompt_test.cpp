// The stored-procedure parameter prompt through the loaded module: the host hands in a list
// it holds, the scripted user works the dialog, and the host gets back an edited copy that
// shares nothing with its own list.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "driver_fixture.h"
#include "resources/resource_ids.h"
#include "scripted_user.h"

namespace {

using xo::e2e::DriverFixture;
using xo::test::ScriptedUser;

// Exercises the parameter dialog with lists that HostList builds in its own memory. A test queues
// the user's steps on a ScriptedUser, then calls prompt(), which hands over the host's list and
// receives the edited copy in edited_; View reads its values by type. The steps come first because
// the dialog runs inside the call. After OK the copy has to be released, which TearDown does.
// Cancel sets edited_ to null, and an empty list leaves it unwritten.
constexpr const char* DialogCaption = "Stored Procedure Input Parameters";
constexpr int Ok = IDOK;
constexpr int Cancel = IDCANCEL;
constexpr int Value = IDC_PARAMS_VALUE;
constexpr int Update = IDC_PARAMS_UPDATE;
constexpr int Lines = IDC_PARAMS_LIST;

// Based on int16_t like the typeCode field. Char, Numeric and Varchar values are text ending with
// a null, Integer is four bytes, Timestamp is a Stamp and Cursor is a single byte.
enum : int16_t {
  Cursor = -7,
  NoType = 0,
  Char = 1,
  Numeric = 2,
  Integer = 4,
  Timestamp = 11,
  Varchar = 12
};

// Copied byte for byte to and from parameter values, so field order and sizes must match the
// driver's. Two bytes for the year, ten for the next five fields and four for the fraction make
// 16, without padding.
struct Stamp {
  int16_t year;
  uint16_t month, day, hour, minute, second;
  uint32_t fraction;
};

// A parameter list as the host holds it: its own memory, which the driver must not change.
class HostList {
 public:
  // A parameter without a value.
  HostList& add(int16_t code, std::string name) {
    // Each parameter is allocated separately, so its record keeps its address when params_ grows.
    auto p = std::make_unique<Param>();
    p->name = std::move(name);
    p->record.typeCode = code;
    params_.push_back(std::move(p));
    return *this;
  }
  HostList& addText(int16_t code, std::string name, const std::string& text) {
    add(code, std::move(name));
    std::vector<uint8_t>& v = params_.back()->storage;
    v.assign(text.begin(), text.end());
    // The terminating null is part of the value and counts in its length: "12.5" is stored as 5
    // bytes.
    v.push_back(0);
    return *this;
  }
  HostList& addInteger(std::string name, int32_t value) {
    // Passing the address of a local argument works because addBytes copies the bytes before it
    // returns.
    return addBytes(Integer, name, &value, 4);
  }
  HostList& addStamp(std::string name, Stamp value) {
    return addBytes(Timestamp, name, &value, sizeof value);
  }
  HostList& addCursor(std::string name, uint8_t value) { return addBytes(Cursor, name, &value, 1); }

  // Sets the record's pointers only now, when names and storage are final, since adding a value
  // can move its bytes. The returned list points into this object, so the HostList must outlive
  // its use and list() must be called again after an add.
  ParamList* list() {
    pointers_.clear();
    for (auto& p : params_) {
      p->record.name = p->name.data();
      // Empty storage becomes a null value, which is how a parameter made by add alone appears as
      // having none.
      p->record.value = p->storage.empty() ? nullptr : p->storage.data();
      p->record.valueLength = static_cast<uint32_t>(p->storage.size());
      pointers_.push_back(&p->record);
    }
    list_.failed = 0;
    list_.count = static_cast<uint32_t>(pointers_.size());
    list_.items = pointers_.empty() ? nullptr : pointers_.data();
    return &list_;
  }
  const ProcParameter& record(size_t i) const { return params_[i]->record; }
  const std::vector<uint8_t>& storage(size_t i) const { return params_[i]->storage; }

 private:
  struct Param {
    ProcParameter record{};
    std::string name;
    std::vector<uint8_t> storage;
  };
  // Adds the parameter first and then fills the storage of the one just added, which is
  // params_.back().
  HostList& addBytes(int16_t code, std::string name, const void* value, size_t size) {
    add(code, std::move(name));
    const auto* bytes = static_cast<const uint8_t*>(value);
    params_.back()->storage.assign(bytes, bytes + size);
    return *this;
  }
  std::vector<std::unique_ptr<Param>> params_;
  // The array that list_.items points to; list() rebuilds it on each call.
  std::vector<ProcParameter*> pointers_;
  ParamList list_{};
};

// Reads a parameter of a driver-made list.
struct View {
  // Not owned: the view is usable only while the list it was taken from has not been freed.
  const ProcParameter* p;
  std::string name() const { return p->name != nullptr ? static_cast<const char*>(p->name) : ""; }
  const void* value() const { return p->value; }
  std::string text() const { return value() ? static_cast<const char*>(value()) : "<none>"; }
  // Copies four bytes without checking for null, as stamp() does with its 16, so these are only
  // for parameters known to have a value.
  int32_t integer() const {
    int32_t v = 0;
    std::memcpy(&v, value(), sizeof v);
    return v;
  }
  Stamp stamp() const {
    Stamp s{};
    std::memcpy(&s, value(), sizeof s);
    return s;
  }
};

class ProcedurePromptTest : public DriverFixture {
 protected:
  void SetUp() override {
    DriverFixture::SetUp();
    setLanguage(std::nullopt);
    openDriver();
    ASSERT_EQ(api().SQLInitPhysicalDatabase(nullptr), ResultOk);
  }
  void TearDown() override {
    // Whatever is not null here is released as a driver list, so a test must not leave the marker
    // from prompt() in place.
    if (edited_ != nullptr)
      api().SQLFreeTableParamInfo(&edited_, nullptr);
    api().SQLTermPhysicalDatabase(nullptr);
    DriverFixture::TearDown();
  }
  int32_t prompt(HostList& host) {
    // Starts from a marker that is neither null nor a list, so a test can tell an output left
    // alone from one set to null.
    edited_ = reinterpret_cast<ParamList*>(&sentinel_);
    return api().SQLPromptForTableParams(host.list(), &edited_, nullptr);
  }
  View item(uint32_t i) const {
    // The index is not checked against count, so it has to be below the number of parameters the
    // host put in.
    ProcParameter** items = edited_->items;
    return View{items[i]};
  }

  ParamList* edited_ = nullptr;
  // Only its address matters, as a pointer value that no driver list can have.
  int sentinel_ = 0;
};

TEST_F(ProcedurePromptTest, EmptyListAsksNothing) {
  ScriptedUser user;
  HostList host;
  EXPECT_EQ(prompt(host), ResultOk);
  EXPECT_EQ(edited_, reinterpret_cast<ParamList*>(&sentinel_)) << "argument 2 is not written";
  // The marker is not a driver list, so it has to be removed before TearDown would try to free it.
  edited_ = nullptr;
  EXPECT_TRUE(user.captionsSeen().empty());
}

TEST_F(ProcedurePromptTest, ShowsEveryParameterAndOkKeepsEveryValue) {
  HostList host;
  host.addCursor("C", 0)
      .addText(Numeric, "N", "12.5")
      .addText(Varchar, "A_NAME_OF_EXACTLY_30_CHARS_XYZ", "O'Brien")
      .addStamp("D", {1998, 1, 19, 0, 0, 0, 0})
      .addInteger("I", -5)
      .addText(Char, "K", "X");
  ScriptedUser user;
  // The 30-character name is cut to its first 25 in the list, ending in 30_CHAR, while the copy
  // checked below has it whole. The first line is selected on opening, and Update stays disabled
  // until something is typed.
  user.onDialog(DialogCaption)
      .expectItems(Lines, {"C\t0", "N\t12.5", "A_NAME_OF_EXACTLY_30_CHAR\tO'Brien",
                           "D\t1998-01-19 00:00:00.000", "I\t-5", "K\tX"})
      .expectSelection(Lines, 0)
      .expectEnabled(Update, false)
      .snapshot("opened")
      .ok();
  ASSERT_EQ(prompt(host), ResultOk);
  EXPECT_TRUE(user.clean()) << user.report();
  const auto* opened = user.snapshot("opened");
  ASSERT_NE(opened, nullptr);
  EXPECT_EQ(opened->control(Lines)->tabStops, std::vector<int>{120});
  EXPECT_TRUE(opened->control(Ok)->focused);

  ASSERT_NE(edited_, nullptr);
  ASSERT_EQ(edited_->count, 6u);
  EXPECT_EQ(edited_->failed, 0u);
  for (uint32_t i = 0; i < 6; ++i) {
    View copy = item(i);
    const ProcParameter& source = host.record(i);
    EXPECT_EQ(copy.name(), static_cast<const char*>(source.name)) << "the name is kept whole";
    // The copy must have its own records and its own value memory, while the bytes are equal.
    EXPECT_NE(static_cast<const void*>(copy.p), static_cast<const void*>(&source));
    EXPECT_NE(copy.value(), static_cast<const void*>(source.value));
    // Lengths must agree before memcmp, or it could read past the end of a shorter copy.
    ASSERT_EQ(copy.p->valueLength, host.storage(i).size()) << copy.name();
    EXPECT_EQ(std::memcmp(copy.value(), host.storage(i).data(), host.storage(i).size()), 0)
        << copy.name();
  }
}

// The user edits a line per type: select it, type into the edit box, Update; OK converts.
TEST_F(ProcedurePromptTest, TypedValuesAreConvertedByType) {
  HostList host;
  host.add(Varchar, "S").add(Numeric, "N").add(Integer, "I").add(Timestamp, "D").add(Cursor, "C");
  const std::string longest(254, 'w');
  ScriptedUser user;
  user.onDialog(DialogCaption)
      .expectItems(Lines, {"S\t", "N\t0.0", "I\t0", "D\tyyyy-mm-dd hh:mm:ss.fff", "C\t"})
      .type(Value, "SALES")
      .expectEnabled(Update, true)
      .click(Update)
      .expectEnabled(Update, false)
      .select(Lines, 1)
      .expectText(Value, "0.0")
      .type(Value, "-1.5E+3")
      .click(Update)
      .select(Lines, 2)
      .type(Value, "12abc")
      .click(Update)
      .select(Lines, 3)
      .type(Value, "1999-12-31 23:59:59.250")
      .click(Update)
      .expectItems(Lines,
                   {"S\tSALES", "N\t-1.5E+3", "I\t12abc", "D\t1999-12-31 23:59:59.250", "C\t"})
      .expectSelection(Lines, 3)
      .ok();
  ASSERT_EQ(prompt(host), ResultOk);
  EXPECT_TRUE(user.clean()) << user.report();
  EXPECT_EQ(item(0).text(), "SALES");
  // Five characters and the terminating null.
  EXPECT_EQ(item(0).p->valueLength, 6u);
  EXPECT_EQ(item(1).text(), "-1.5E+3");
  // Conversion takes the leading digits and ignores the rest, so 12abc becomes 12 and is not
  // refused.
  EXPECT_EQ(item(2).integer(), 12);
  Stamp s = item(3).stamp();
  EXPECT_EQ(s.year, 1999);
  EXPECT_EQ(s.month, 12);
  EXPECT_EQ(s.day, 31);
  EXPECT_EQ(s.hour, 23);
  EXPECT_EQ(s.minute, 59);
  EXPECT_EQ(s.second, 59);
  // The fraction is the typed digits as a number, so .250 gives 250.
  EXPECT_EQ(s.fraction, 250u);
  EXPECT_EQ(item(3).p->valueLength, 16u);
  // A cursor without a value still gets one byte when OK is accepted.
  ASSERT_NE(item(4).value(), nullptr);
  EXPECT_EQ(item(4).p->valueLength, 1u);
  // The host's own list is not changed.
  EXPECT_EQ(static_cast<const void*>(host.record(0).value), nullptr);
}

// Each row: the type of parameter 2, the text typed for it, and whether OK accepts it.
TEST_F(ProcedurePromptTest, AnInvalidValueKeepsTheDialogOpenAndNamesTheParameter) {
  // Text types are refused without a value. The timestamp has single-digit parts where the
  // prompt's format shows two digits, and NoType is refused even with text typed.
  const struct {
    int16_t code;
    std::string typed;  // "": nothing typed, the parameter has no value (an empty edit box
                        // disables Update, so a line cannot be emptied)
  } refused[] = {
      {Varchar, ""},
      {Char, ""},
      {Timestamp, "2024-1-5 0:0:0.0"},
      {NoType, "1"},
  };
  for (const auto& c : refused) {
    SCOPED_TRACE("type code " + std::to_string(c.code) + " typed '" + c.typed + "'");
    HostList host;
    // The bad parameter stands between two valid ones, so the number in the message and the
    // selected line can only point to it.
    host.addText(Varchar, "FIRST", "ok").add(c.code, "SECOND").addInteger("THIRD", 3);
    ScriptedUser user;
    user.answerMessageBox("Quillon Reports", IDOK);
    auto& script = user.onDialog(DialogCaption);
    if (!c.typed.empty())
      script.select(Lines, 1).type(Value, c.typed).click(Update);
    script.select(Lines, 2).ok().expectSelection(Lines, 1).ok().cancel();
    EXPECT_EQ(prompt(host), ResultCancelled);
    // Cancel replaces the marker with null, unlike the empty list, which leaves it.
    EXPECT_EQ(edited_, nullptr);
    EXPECT_TRUE(user.clean()) << user.report();
    const auto boxes = user.messageBoxes();
    ASSERT_EQ(boxes.size(), 2u) << "OK refused twice";
    for (const auto& box : boxes) {
      EXPECT_EQ(box.caption, "Quillon Reports");
      EXPECT_EQ(box.text, "Parameter Number 2 is invalid.");
      EXPECT_EQ(box.type, static_cast<unsigned>(MB_ICONEXCLAMATION | MB_OK));
    }
  }
}

TEST_F(ProcedurePromptTest, CorrectedLineIsAcceptedOnTheNextOk) {
  HostList host;
  host.add(Varchar, "S").add(Integer, "I");
  ScriptedUser user;
  user.answerMessageBox("Quillon Reports", IDOK);
  // The first OK is refused because S has no value. The dialog stays open, so S can be filled in
  // before the second OK.
  user.onDialog(DialogCaption).ok().select(Lines, 0).type(Value, "fixed").click(Update).ok();
  ASSERT_EQ(prompt(host), ResultOk);
  EXPECT_TRUE(user.clean()) << user.report();
  EXPECT_EQ(user.messageBoxes().size(), 1u);
  EXPECT_EQ(item(0).text(), "fixed");
  EXPECT_EQ(item(1).integer(), 0) << "an INTEGER without a value shows 0 and stores it";
}

TEST_F(ProcedurePromptTest, CancelGivesNoCopy) {
  HostList host;
  host.addText(Varchar, "S", "kept");
  ScriptedUser user;
  // The change is applied to the dialog's line before Cancel, so this checks that even applied
  // text is dropped and does not reach the host's value.
  user.onDialog(DialogCaption).type(Value, "changed").click(Update).cancel();
  EXPECT_EQ(prompt(host), ResultCancelled);
  EXPECT_EQ(edited_, nullptr);
  EXPECT_TRUE(user.clean()) << user.report();
  EXPECT_STREQ(static_cast<const char*>(host.record(0).value), "kept");
}

// A value longer than the edit box may hand over: Update keeps 254 characters, which OK
// accepts; nothing is written past the line.
TEST_F(ProcedurePromptTest, LongValuesAreCutTo254Characters) {
  HostList host;
  host.add(Varchar, "S");
  const std::string typed(400, 'x');
  ScriptedUser user;
  // 400 characters are typed and the line keeps 254, with no message box to confirm.
  user.onDialog(DialogCaption)
      .type(Value, typed)
      .click(Update)
      .expectItems(Lines, {"S\t" + std::string(254, 'x')})
      .ok();
  ASSERT_EQ(prompt(host), ResultOk);
  EXPECT_TRUE(user.clean()) << user.report();
  EXPECT_EQ(item(0).text(), std::string(254, 'x'));
  // 254 characters and the terminating null.
  EXPECT_EQ(item(0).p->valueLength, 255u);
}

// Selecting another line shows its value; text typed and not applied is dropped.
TEST_F(ProcedurePromptTest, SelectionShowsTheLineValueAndDropsUnappliedText) {
  HostList host;
  host.addText(Varchar, "A", "one").addText(Varchar, "B", "two");
  ScriptedUser user;
  user.onDialog(DialogCaption)
      .type(Value, "typed, not applied")
      .expectEnabled(Update, true)
      .type(Value, "")
      .expectEnabled(Update, false)
      .type(Value, "typed, not applied")
      .select(Lines, 1)
      .expectText(Value, "two")
      .select(Lines, 0)
      .expectText(Value, "one")
      .ok();
  ASSERT_EQ(prompt(host), ResultOk);
  EXPECT_TRUE(user.clean()) << user.report();
  // The copy made by OK must also hold the original value and not the dropped text.
  EXPECT_EQ(item(0).text(), "one");
  EXPECT_EQ(item(1).text(), "two");
}

}  // namespace
