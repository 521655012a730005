// Replaced by the settings editor window.
