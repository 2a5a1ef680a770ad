// Placeholder until the history is built from the audit log: the reaction to the helper's data-changed
// signal already asks for the reload.
#include "Model/AppModel.h"

void AppModel::loadHistory() {}
