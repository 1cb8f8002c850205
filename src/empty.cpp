// Placeholder translation unit for a layer or target without sources of its own.
