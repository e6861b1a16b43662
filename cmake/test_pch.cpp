// Compiles the tests' precompiled header (GoogleTest and GoogleMock).
