# SPDX-License-Identifier: Apache-2.0
"""What the objects that hold a library resource share: closed at the end of a with
block and when collected."""


class Closing:
    """Calls ``close()`` on leaving a with block and when the object is collected."""

    def close(self) -> None:  # pragma: no cover - every subclass has its own
        raise NotImplementedError

    def __exit__(self, *exc: object) -> None:
        self.close()

    def __del__(self) -> None:
        try:
            self.close()
        except Exception:
            pass
