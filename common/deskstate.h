#pragma once

#include <QString>

/**
 * The states of a dining table ("desk"): the code in zzgl.Flag and the word stored beside it
 * in zzgl.Status. Every form that changes a desk writes both.
 */
namespace DeskState {

constexpr int Free = 0;
constexpr int Occupied = 1;
constexpr int Reserved = 2;
constexpr int Disabled = 3; // only downloaded rows carry it
constexpr int Paid = 4; // checked out, waiting to be cleared

/** "空闲", "占用", "预定", "停用" or "结账"; empty for any other code. */
QString statusText(int flag);

} // namespace DeskState
