// Stand-ins for operations that the bridge to the helper and the analyses own; their own files replace
// this one.
#include "Model/AppModel.h"

void AppModel::publishSnapshot(bool) {}
void AppModel::loadReconciliation() {}
void AppModel::findDuplicates() {}
