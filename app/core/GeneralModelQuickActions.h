#pragma once
// The quick-action model's way to the application model: its folder tests, copy buffer,
// item operations and downloads, routed to the selected account.

class GeneralModel;
class QuickActionsModel;

// Installs the application model's steps on `quickActions`; both live until the process ends.
void installQuickActionsSteps(GeneralModel& model, QuickActionsModel* quickActions);
