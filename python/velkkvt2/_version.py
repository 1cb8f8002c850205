"""The package's version: its major.minor is the library's it belongs to."""
__version__ = "3.6.0"
