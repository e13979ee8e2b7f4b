#pragma once
// The sections of the browser views' snapshots: there is only the one, so a snapshot is the
// folder's rows in display order.

enum class SectionItem { main };
