// The exported dialog procedure opened the way a host opens it, with its own parameter list as
// the creation parameter (through the adapter where a pointer is wider than its LONG).
#include <gtest/gtest.h>

#include "built_driver.h"
#include "interface/dialog_procedure.h"
#include "interface/driver_api.h"
#include "handle/param_list.h"
#include "resources/resource_ids.h"
#include "scripted_user.h"

namespace {

TEST(FetchInputDlgProc, EditsTheListGivenAsCreationParameter) {
  HMODULE module = LoadLibraryA(xo::test::builtDriverPath().string().c_str());
  ASSERT_NE(module, nullptr);
  ParamList list{};
  ASSERT_TRUE(xo::appendParameter(list, xo::makeParameter(xo::ParamVarchar, 0, 0, "S")));
  ASSERT_TRUE(xo::appendParameter(list, xo::makeParameter(xo::ParamInteger, 0, 0, "I")));

  xo::test::ScriptedUser user;
  user.onTemplate("SP_INPUTS_DLG")
      .expectItems(IDC_PARAMS_LIST, {"S\t", "I\t0"})
      .type(IDC_PARAMS_VALUE, "typed")
      .click(IDC_PARAMS_UPDATE)
      .ok();
  INT_PTR result =
      DialogBoxParamA(module, "SP_INPUTS_DLG", nullptr, xo::dialogProcedure<&FetchInputDlgProc>(),
                      reinterpret_cast<LPARAM>(&list));
  EXPECT_EQ(result, 1);
  EXPECT_TRUE(user.clean()) << user.report();
  const void* value = list.items[0]->value;
  ASSERT_NE(value, nullptr);
  EXPECT_STREQ(static_cast<const char*>(value), "typed");
  xo::releaseParamList(list);
  FreeLibrary(module);
}

}  // namespace
