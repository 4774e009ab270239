// The scan-access library: the VIZ core and the CNN reader are linked in whole (qvviz, qvcnn); this
// file holds what the library adds of its own.
