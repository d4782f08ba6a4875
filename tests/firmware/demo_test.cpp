// The demo disk tests.
