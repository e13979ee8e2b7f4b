#pragma once
// How a quick search ended; the panel treats every case but `none` as "no results".

enum class QuickSearchErrorType { none, nonetwork, requesterror };
