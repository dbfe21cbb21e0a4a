// Found by the files that include it.
