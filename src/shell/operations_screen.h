// The operations screen of the current month: the list, new, edit, delete and exchange, the
// filter as a view over the whole month, the postings of one operation, and printing.
#pragma once

#include <vector>

#include "journal/operation.h"
#include "runtime/short_string.h"

namespace kvl {

struct OperationFilter {
    int firstDay = 1, lastDay = 31;
    double firstSum = -9999999999.0, lastSum = 99999999999.0;
    Operation kindTemplate;  // only its path is read
    ShortString<commentLength> fragment;
};

struct OperationsScreenState {
    int firstVisible = 1;                          // the list position at the top
    int position = 0;                              // the current list position, 0 in an empty list
    int rememberedMonth = 0, rememberedIndex = 0;  // where the last visit stood
    bool filtered = false;
    std::vector<int> view;  // filtered: the month's index of each list position
    OperationFilter filter;
    int pendingDigit = -1;  // the first digit of a day being typed
    bool leave = false;
};

extern OperationsScreenState operationsScreenState;

void resetOperationsScreen();

// The screen's entry: screenEntries[ScreenId::operations].
void operationsScreen();
void installOperationsScreen();

// The filter applied to the loaded month: the indexes that pass, in order.
std::vector<int> filterMonth(const OperationFilter& filter);

}  // namespace kvl
